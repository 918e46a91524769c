// The configuration-change override: devices that support configuration-change values although the drive
// database server does not say so, listed in "ccv.dat" in the folder named by the machine's
// "PeripheralGroupsPath". The file is read at most once per process, at the first question.
#pragma once
#include <mutex>
#include <vector>

#include "kpl/afx.h"
#include "model/CcvOverrideRange.h"

class CcvInfoOverride {
 public:
  CcvInfoOverride() = default;
  virtual ~CcvInfoOverride() = default;
  CcvInfoOverride(const CcvInfoOverride&) = delete;
  CcvInfoOverride& operator=(const CcvInfoOverride&) = delete;

  // Whether the device falls in one of the listed ranges (the first that holds it answers); reads the file
  // on the first call.
  bool OverrideCcv2x02Compliant(int nBrandCode, int nFamilyCode, int nConfigCode, int nMajorRev, int nMinorRev);
  // Reads the file into the list of ranges: 1 when it was opened and read, whatever it held; 0 when the
  // registry key or the file could not be opened.
  int readConfigFile();
  // 1 with the file's path, or 0 with an empty path when the registry key cannot be opened. A folder that is
  // missing, empty or not absolute gives 1 with an empty path: there is no file to read.
  int GetConfigFilePath(CString& csPath);
  // All bounds inclusive; the revision bounds are one interval from minimum major.minor to maximum
  // major.minor.
  static bool IsInRange(int nBrandCode, int nFamilyCode, int nConfigCode, int nMajorRev, int nMinorRev,
                        const CcvOverrideRange& range);

  const std::vector<CcvOverrideRange>& Ranges() const { return m_ranges; }
  int IsFileRead() const { return m_bFileRead; }

 private:
  std::vector<CcvOverrideRange> m_ranges;
  int m_bFileRead = 0;
  std::once_flag m_readOnce;
};

// The process-wide override, made on the first call and kept until the process ends.
CcvInfoOverride& GetCcvInfoOverride();

// Tests only: answers `pReplacement` from GetCcvInfoOverride until it is called again with null; returns the
// replacement it ends.
CcvInfoOverride* ReplaceCcvInfoOverrideForTesting(CcvInfoOverride* pReplacement);
