// The configuration-change values of one device: for each of its two network channels whether they were read,
// whether the device supports them, whether they are enabled, and the value. A new record is cleared (nothing
// known), which is also what is stored to reset a port.
#pragma once
#include "kpl/afx.h"

class CcvInfo {
 public:
  CcvInfo() = default;

  // The ccv.dat override for the identity: marks each channel Supported that was read or has a value; whether
  // the file names the identity.
  int ApplyOverride(int nBrand, int nFamily, int nConfig, int nMajor, int nMinor);
  // From the text form "1," followed by the eight values, each followed by ","; anything else leaves the
  // record cleared.
  int InitFromText(const CString& csText);
  CString ToText() const;
  void Clear() { *this = CcvInfo(); }

  int m_bChannel1Read = 0;
  int m_bChannel1Supported = 0;
  int m_bChannel1Enabled = 0;
  int m_nChannel1Value = 0;
  int m_bChannel2Read = 0;
  int m_bChannel2Supported = 0;
  int m_bChannel2Enabled = 0;
  int m_nChannel2Value = 0;
};
