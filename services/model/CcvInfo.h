// The configuration-change values of one device: for each of its two network channels whether they were read,
// whether the device supports them, whether they are enabled, and the value. A new record is cleared (nothing
// known), which is also what is stored to reset a port.
#pragma once
#include "kpl/afx.h"

class CcvInfo {
 public:
  CcvInfo() = default;

  // The ccv.dat override for the identity: when the file names the device, marks each channel Supported that
  // was read or has a value, and answers true; otherwise changes nothing and answers false.
  bool ApplyOverride(int nBrand, int nFamily, int nConfig, int nMajor, int nMinor);
  // Reads the text form: "1," followed by at least the eight values, comma separated (runs of commas count as
  // one, items after the ninth are ignored). 1 on success; 0 leaves the record cleared.
  int Parse(const CString& csText);
  // The record made from its text form; an unreadable text leaves it cleared.
  void InitFromText(const CString& csText) { Parse(csText); }
  // "1," and the eight values, each followed by ",".
  CString ToText() const;
  void Clear() { *this = CcvInfo(); }

  bool operator==(const CcvInfo&) const = default;

  int m_bChannel1Read = 0;
  int m_bChannel1Supported = 0;
  int m_bChannel1Enabled = 0;
  int m_nChannel1Value = 0;
  int m_bChannel2Read = 0;
  int m_bChannel2Supported = 0;
  int m_bChannel2Enabled = 0;
  int m_nChannel2Value = 0;
};
