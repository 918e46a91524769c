// The ccv.dat override file: where it is, reading it once, and the range test.
#include "model/CcvInfoOverride.h"

#include <new>

#include "PVComponents/FilePath.h"
#include "PVComponents/TraceLog.h"
#include "model/MachineFolders.h"

namespace {

// Answers whether a device is listed in ccv.dat, reading the file on the first question and
// keeping its ranges in memory for later ones. The question passes a once-only gate into
// readConfigFile, which takes the path from GetConfigFilePath and turns the lines into m_ranges;
// after that it is only a walk over the list with IsInRange. A file that cannot be opened adds no
// range, and an empty list answers no. Callers reach the shared instance through
// GetCcvInfoOverride, which a test can redirect.
constexpr WCHAR kFolderValue[] = u"PeripheralGroupsPath";
constexpr WCHAR kFileName[] = u"ccv.dat";

CcvInfoOverride* g_pReplacementOverride = nullptr;

// Joins major and minor into one number so that revisions compare as a pair: 3.5 becomes 3 * 256 +
// 5 = 773. The order holds only while the minor stays within 0 to 255.
unsigned RevisionKey(int nMajor, int nMinor) {
  return (static_cast<unsigned>(nMajor) << 8) | static_cast<unsigned>(nMinor);
}

void TraceRangeWarning(const char* text, const CcvOverrideRange& range) {
  TRACE_DUMP(1, u"  --CcvInfoOverride::readConfigFile 03",
             "%hs: nMaxBrandCode %08X, nMinBrandCode  %08X, nMaxFamilyCode  %08X, nMinFamilyCode  %08X, "
             "nMaxConfigCode %08X, nMinConfigCode %08X, nMaxMajorRev %08X, nMinMajorRev %08X, "
             "nMaxMinorRev %08X, nMinMinorRev %08X",
             text, range.nMaxBrandCode, range.nMinBrandCode, range.nMaxFamilyCode, range.nMinFamilyCode,
             range.nMaxConfigCode, range.nMinConfigCode, range.nMaxMajorRev, range.nMinMajorRev,
             range.nMaxMinorRev, range.nMinMinorRev);
}

}  // namespace

bool CcvInfoOverride::OverrideCcv2x02Compliant(int nBrandCode, int nFamilyCode, int nConfigCode, int nMajorRev,
                                               int nMinorRev) {
  // Starts at 1 because only the call that runs the read gets its result; later callers go
  // straight to the list. Threads asking at the same moment wait in call_once until the read has
  // ended.
  int read = 1;
  std::call_once(m_readOnce, [&] {
    // An earlier direct call of readConfigFile counts as the read, so it is not repeated here.
    if (!m_bFileRead) read = readConfigFile();
  });
  if (!read) return false;
  for (const CcvOverrideRange& range : m_ranges) {
    if (IsInRange(nBrandCode, nFamilyCode, nConfigCode, nMajorRev, nMinorRev, range)) {
      TRACE_DUMP(3, u"  --CcvInfoOverride::OverrideCcv2x02Compliant 01",
                 "Override following device == true : nBrandCode %08X, nFamilyCode %08X, nConfigCode %08X, "
                 "nMajorRev %08X, nMinorRev %08X",
                 nBrandCode, nFamilyCode, nConfigCode, nMajorRev, nMinorRev);
      return true;
    }
  }
  TRACE_DUMP(3, u"  --CcvInfoOverride::OverrideCcv2x02Compliant 01",
             "Override following device == false : nBrandCode %08X, nFamilyCode %08X, nConfigCode %08X, "
             "nMajorRev %08X, nMinorRev %08X",
             nBrandCode, nFamilyCode, nConfigCode, nMajorRev, nMinorRev);
  return false;
}

bool CcvInfoOverride::IsInRange(int nBrandCode, int nFamilyCode, int nConfigCode, int nMajorRev, int nMinorRev,
                                const CcvOverrideRange& range) {
  if (nFamilyCode < range.nMinFamilyCode || nFamilyCode > range.nMaxFamilyCode) return false;
  if (nConfigCode < range.nMinConfigCode || nConfigCode > range.nMaxConfigCode) return false;
  if (nBrandCode < range.nMinBrandCode || nBrandCode > range.nMaxBrandCode) return false;
  const unsigned revision = RevisionKey(nMajorRev, nMinorRev);
  // With bounds 2.10 and 4.3 the keys are 522 and 1027, so 3.200 (968) is inside although its
  // minor is above 3.
  return revision >= RevisionKey(range.nMinMajorRev, range.nMinMinorRev) &&
         revision <= RevisionKey(range.nMaxMajorRev, range.nMaxMinorRev);
}

int CcvInfoOverride::GetConfigFilePath(CString& csPath) {
  csPath.Empty();
  // A missing, empty or relative folder names no file: the bare file name would be looked for at the root of
  // the current drive or in the current folder.
  CString folder;
  const drive_model::FolderRead read = drive_model::ReadMachineFolder(kFolderValue, folder);
  // Without the key readConfigFile stops before its open-failure trace; the other unusable folders
  // return 1 with an empty path and do get that trace.
  if (read == drive_model::FolderRead::kNoKey) return 0;
  if (read != drive_model::FolderRead::kRead) return 1;
  CFilePath path(folder);
  if (path.Append(kFileName)) csPath = path.GetPath();
  return 1;
}

int CcvInfoOverride::readConfigFile() {
  TRACE_DUMP(3, u"  --CcvInfoOverride::readConfigFile 03", "Reading CCV.dat override file");
  // Set before anything can fail, so a failed read is not tried again by later questions.
  m_bFileRead = 1;
  CString path;
  if (!GetConfigFilePath(path)) return 0;
  FILE* file = path.IsEmpty() ? nullptr : _wfopen(path, u"r");
  if (file == nullptr) {
    if (path.IsEmpty())
      TRACE_DUMP(1, u"  --CcvInfoOverride::readConfigFile 01", "ERROR Failure to open ccv.dat 01");
    else
      TRACE_DUMP(1, u"  --CcvInfoOverride::readConfigFile 01", "ERROR Failure to open ccv.dat from: %s",
                 static_cast<const WCHAR*>(path));
    return 0;
  }
  std::vector<CString> lines;
  ForEachCcvFileLine(file, [&](const CString& line) { lines.push_back(line); });
  fclose(file);
  m_ranges.clear();

  for (const CString& line : lines) {
    CcvOverrideRange range;
    const CcvLineKind kind = ReadCcvOverrideLine(line, range);
    if (kind == CcvLineKind::kComment) continue;
    if (kind == CcvLineKind::kRejected)
      TRACE_DUMP(1, u"  --CcvInfoOverride::readConfigFile 02", "ERROR reading line in ccv.dat %s",
                 static_cast<const WCHAR*>(line));
    else
      m_ranges.push_back(range);
    // Rejected lines are checked too, with the fields they did have. A warning drops nothing: an
    // accepted range stays in the list.
    if (HasMaximumBelowMinimum(range)) TraceRangeWarning("WARNING Line in ccv.dat has min >max", range);
    if (HasBoundOutside0To255(range))
      TraceRangeWarning("WARNING Line in ccv.dat has min or max outside of [0,255]", range);
  }
  return 1;
}

CcvInfoOverride& GetCcvInfoOverride() {
  if (g_pReplacementOverride != nullptr) return *g_pReplacementOverride;
  // Built in place and never destroyed: it may be asked until the very end of the process. Only the ranges of
  // a ccv.dat that exists take memory of their own; the object itself is no allocation that an unloaded library
  // would leave behind.
  alignas(CcvInfoOverride) static unsigned char storage[sizeof(CcvInfoOverride)];
  // Only this pointer is a static object, so no destructor is registered for process exit. Its
  // initialisation runs once even when first calls coincide.
  static CcvInfoOverride* const instance = new (storage) CcvInfoOverride();
  return *instance;
}

// Stores the bare pointer and takes no ownership: the replacement must outlive its use, until
// another call withdraws it.
CcvInfoOverride* ReplaceCcvInfoOverrideForTesting(CcvInfoOverride* pReplacement) {
  CcvInfoOverride* ended = g_pReplacementOverride;
  g_pReplacementOverride = pReplacement;
  return ended;
}
