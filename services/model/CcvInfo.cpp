// The text form of the configuration-change record and the ccv.dat override applied to it.
#include "model/CcvInfo.h"

#include <vector>

#include "PVComponents/TextUtilities.h"
#include "model/CcvInfoOverride.h"

namespace {

// The first item of the text form: the layout of the eight values that follow.
constexpr int kTextFormat = 1;
constexpr size_t kTextItems = 9;

}  // namespace

int CcvInfo::Parse(const CString& csText) {
  Clear();
  std::vector<int> items;
  ParseIntList(csText, items);
  if (items.size() < kTextItems || items[0] != kTextFormat) return 0;
  m_bChannel1Read = items[1];
  m_bChannel1Supported = items[2];
  m_bChannel1Enabled = items[3];
  m_nChannel1Value = items[4];
  m_bChannel2Read = items[5];
  m_bChannel2Supported = items[6];
  m_bChannel2Enabled = items[7];
  m_nChannel2Value = items[8];
  return 1;
}

CString CcvInfo::ToText() const {
  CString text;
  IntListToText({kTextFormat, m_bChannel1Read, m_bChannel1Supported, m_bChannel1Enabled, m_nChannel1Value,
                 m_bChannel2Read, m_bChannel2Supported, m_bChannel2Enabled, m_nChannel2Value},
                text);
  return text;
}

bool CcvInfo::ApplyOverride(int nBrand, int nFamily, int nConfig, int nMajor, int nMinor) {
  if (!GetCcvInfoOverride().OverrideCcv2x02Compliant(nBrand, nFamily, nConfig, nMajor, nMinor)) return false;
  if (m_bChannel1Read != 0 || m_nChannel1Value != 0) m_bChannel1Supported = 1;
  if (m_bChannel2Read != 0 || m_nChannel2Value != 0) m_bChannel2Supported = 1;
  return true;
}
