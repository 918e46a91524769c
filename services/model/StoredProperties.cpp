/*
 * Turns the values that a holder object keeps as text in its extended properties into numbers,
 * version text, help bytes and identity keys, and builds the names they are kept under.
 * PropertyHolder must be opened before its other calls, which give E_POINTER until then. Names
 * come from the string resources, with the English text as fallback. Help text is stored as
 * numbered blocks of hex digits: ReadHelpBlocks joins them, and DecodeStoredHelp checks the joined
 * text against the stored size before converting it.
 */
#include "model/StoredProperties.h"

#include <climits>
#include <vector>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "kpl/res/version.h"
#include "kpl/sys/dl.h"

namespace drive_model {

namespace {

// The English text of each name, used when the plug-in's own resources lack it (a model linked elsewhere).
const char16_t* EnglishName(StoredPropertyId id) {
  switch (id) {
    case kPropUsingNAT: return u"UsingNAT";
    case kPropSafetyCardPort: return u"SafetyCardPort";
    case kPropDriveRatingOptions: return u"DriveRatingOptions";
    case kPropDriveConfigCode: return u"DriveConfigCode";
    case kPropCommModulePort: return u"CommModulePort";
    case kPropCommModuleMajorRev: return u"CommModuleMajorRev";
    case kPropCommModuleMinorRev: return u"CommModuleMinorRev";
    case kPropPortDeviceDefinition: return u"Port%dDeviceDefinition";
    case kPropPortConfigObject: return u"Port%dConfigObject";
    case kPropPortCcv: return u"Port%dCCV";
    case kPropKPLVersion: return u"KPLVersion";
    case kPropTxqVersion: return u"TxqVersion";
    case kPropPromptImport: return u"PromptImport";
    case kPropDriveRatingCode: return u"DriveRatingCode";
    case kPropPortName: return u"Port%dName";
    case kPropPortDescription: return u"Port%dDescription";
    case kPropPortHlpSize: return u"Port%dHLP_Size";
    case kPropPortHlpDataBlock: return u"Port%dHLP_DataBlock%d";
    case kPropPortCcvInfo: return u"Port%dCCVInfo";
    case kPropPortType: return u"Port%dType";
  }
  return u"";
}

// A name pattern must carry exactly the port (and block) numbers the callers hand it: a resource that does not
// is not taken.
bool HasNumberFields(const CString& csPattern, int nFields) {
  int count = 0;
  for (int i = 0; i + 1 < csPattern.GetLength(); ++i) {
    if (csPattern[i] != u'%') continue;
    // A doubled percent sign prints one literal sign and takes no argument, so both characters are
    // skipped.
    if (csPattern[i + 1] == u'%') {
      ++i;
      continue;
    }
    // Any field but a plain %d, such as %s or %2d, rejects the pattern, because the callers pass
    // only int arguments to Format.
    if (csPattern[i + 1] != u'd') return false;
    ++count;
  }
  return count == nFields;
}

// With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and returns
// its length. That text need not end in a null, so the string is built with the length. Only the
// resource is checked against nFields; the English fallback is returned as it is.
CString NamePattern(StoredPropertyId id, int nFields) {
  LPCWSTR resource = nullptr;
  const int length = LoadStringW(AfxGetInstanceHandle(), id, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length > 0 && resource != nullptr) {
    CString pattern(resource, length);
    if (HasNumberFields(pattern, nFields)) return pattern;
  }
  return CString(EnglishName(id));
}

}  // namespace

// Meant for ids without a number field: the text is not formatted, so a port id would fall back to
// a name still holding its %d.
CString StoredPropertyName(StoredPropertyId id) { return NamePattern(id, 0); }

// The id must be one whose English text has exactly one %d: kPropPortCcv with port 3 gives
// "Port3CCV".
CString PortPropertyName(StoredPropertyId id, int nPort) {
  CString name;
  name.Format(NamePattern(id, 1), nPort);
  return name;
}

CString HelpBlockName(int nPort, int nBlock) {
  CString name;
  name.Format(NamePattern(kPropPortHlpDataBlock, 2), nPort, nBlock);
  return name;
}

// Accepts decimal digits with an optional leading minus; empty text, a lone minus, a plus sign or
// a space fails. Only success writes *pnValue and only failure writes csProblem, so a caller's
// default survives a bad value.
bool ReadStoredNumber(const CString& csText, StoredRange range, int* pnValue, CString& csProblem) {
  const int length = csText.GetLength();
  const int start = length > 0 && csText[0] == u'-' ? 1 : 0;
  bool digits = start < length;
  int64_t value = 0;
  for (int i = start; i < length && digits; ++i) {
    const char16_t c = csText[i];
    digits = c >= u'0' && c <= u'9';
    // Past the 32-bit range the value stays out of range however many digits follow.
    if (digits && value <= INT64_C(1) << 40) value = value * 10 + (c - u'0');
  }
  // The sign is applied in 64 bits, so -2147483648 is read correctly although its positive form
  // does not fit an int.
  if (start == 1) value = -value;
  if (!digits) {
    csProblem = u"is not a whole number";
  } else if (value < range.nLow || value > range.nHigh) {
    // The full int range is tested first, since it would otherwise match the "from %d up" wording,
    // whose upper limit is also INT_MAX.
    if (range.nLow == INT_MIN && range.nHigh == INT_MAX)
      csProblem = u"is beyond a 32-bit whole number";
    else if (range.nLow == range.nHigh)
      csProblem.Format("is not %d", range.nLow);
    else if (range.nHigh == INT_MAX)
      csProblem.Format("is not a whole number from %d up", range.nLow);
    else
      csProblem.Format("is outside %d-%d", range.nLow, range.nHigh);
  } else {
    *pnValue = static_cast<int>(value);
    return true;
  }
  return false;
}

CString StoredNumberText(int nValue) {
  CString text;
  text.Format("%d", nValue);
  return text;
}

namespace {

std::optional<CString> ReadPluginVersionText() {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH + 1);
  // A path too long for the buffer returns the full buffer size, MAX_PATH + 1, so this test also
  // rejects a truncated path.
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return std::nullopt;
  WCHAR* text = nullptr;
  UINT textLength = 0;
  if (!VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&text),
                      &textLength) ||
      text == nullptr)
    return std::nullopt;
  // The text pointer leads into block, so the CString copy has to be made before block is
  // destroyed.
  return VersionTextAsNumber(CString(text));
}

}  // namespace

// Only a successful read is kept: after nullopt the caller gets the fallback and the next call
// reads again. The lock is held during the read, so threads cannot read twice at once, and read
// must not call Get on the same object.
CString TextReadOnce::Get(const std::function<std::optional<CString>()>& read, const CString& fallback) {
  std::lock_guard<std::mutex> lock(m_guard);
  if (!m_text) m_text = read();
  return m_text ? *m_text : fallback;
}

CString PluginVersionText() {
  static TextReadOnce version;
  return version.Get(ReadPluginVersionText, CString(u"0000000"));
}

CString VersionTextAsNumber(CString csVersion) {
  csVersion.Replace(u'.', u'0');
  return csVersion;
}

// The last block may be shorter than kHelpBlockLength, and empty text gives no blocks.
std::vector<CString> CutHelpBlocks(const CString& csHex) {
  std::vector<CString> blocks;
  for (int start = 0; start < csHex.GetLength(); start += kHelpBlockLength)
    blocks.push_back(csHex.Mid(start, kHelpBlockLength));
  return blocks;
}

bool IsHelpTextOfSize(const CString& csHex, int nSize) {
  if (nSize <= 0) return false;
  // The byte count is rounded up to an even number, with two hex digits per byte: size 5 needs 6
  // bytes, so 12 digits. The 64-bit arithmetic keeps a size near INT_MAX from overflowing.
  const int64_t storedBytes = (static_cast<int64_t>(nSize) + 1) / 2 * 2;
  if (static_cast<int64_t>(csHex.GetLength()) != storedBytes * 2) return false;
  for (int i = 0; i < csHex.GetLength(); ++i) {
    const char16_t c = csHex[i];
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    if (!hex) return false;
  }
  return true;
}

// Both -1 and 0 count as no stored value and return the default CcvInfo; any other number fills
// channel 1 only.
CcvInfo CcvFromStoredValue(int nValue) {
  CcvInfo ccv;
  if (nValue == -1 || nValue == 0) return ccv;
  ccv.m_bChannel1Read = 1;
  ccv.m_bChannel1Supported = 1;
  ccv.m_nChannel1Value = nValue;
  return ccv;
}

// False means either that no help is stored or that the data does not match its size; only the
// mismatch is traced. *pnSize is written on success alone. csBytes is emptied first, so it must
// not be the same string as csHex.
bool DecodeStoredHelp(int nSize, const CString& csHex, const CString& csSizeName, int* pnSize, CString& csBytes) {
  csBytes.Empty();
  if (nSize == 0 || csHex.IsEmpty()) return false;
  const int size = nSize;
  if (!IsHelpTextOfSize(csHex, size)) {
    TRACE_DUMP(1, u"  --DecodeStoredHelp 01", "ERROR: help data %s does not hold %d bytes (%d hex digits): not loaded",
               csSizeName, size, csHex.GetLength());
    return false;
  }
  HexStringToBstr(csHex, csBytes);
  *pnSize = size;
  return true;
}

// csOut is assigned only once the whole key is rebuilt, so it keeps its text on failure and may be
// the same string as csKey.
bool KeyInLanguage(const CString& csKey, int nLanguage, CString& csOut) {
  DriveIdentityRecord record;
  if (!ParseDriveIdentity(csKey, &record)) return false;
  record.nLanguageCode = static_cast<WORD>(nLanguage);
  // A key of a format the formatter does not write gives no text: it cannot stand for a device.
  CString key;
  if (!FormatDriveIdentity(&record, key) || key.IsEmpty()) return false;
  csOut = key;
  return true;
}

HRESULT PropertyHolder::Open(IUnknown* pHolder) {
  m_properties.Release();
  if (pHolder == nullptr) return E_POINTER;
  const HRESULT hr = pHolder->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&m_properties));
  // Success without an interface is turned into a failure, so a successful Open means the other
  // calls have an object to work on.
  if (SUCCEEDED(hr) && m_properties == nullptr) return E_NOINTERFACE;
  return hr;
}

HRESULT PropertyHolder::Get(const CString& csName, CString& csText) {
  csText.Empty();
  if (m_properties == nullptr) return E_POINTER;
  CComBSTR name(csName.GetLength(), csName.GetString());
  CComVariant value;
  HRESULT hr = m_properties->get_Property(name, &value);
  if (FAILED(hr)) return hr;
  if (value.vt != VT_BSTR) {
    CComVariant text;
    // A value that cannot be converted to text still returns the read's success code, with csText
    // left empty.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR) return hr;
    value = text;
  }
  if (value.bstrVal != nullptr) csText = CString(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
  return hr;
}

HRESULT PropertyHolder::Put(const CString& csName, const CString& csText) {
  if (m_properties == nullptr) return E_POINTER;
  CComBSTR name(csName.GetLength(), csName.GetString());
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(csText.GetString(), static_cast<UINT>(csText.GetLength()));
  return m_properties->put_Property(name, value);
}

HRESULT PropertyHolder::Remove(const CString& csName) {
  if (m_properties == nullptr) return E_POINTER;
  CComBSTR name(csName.GetLength(), csName.GetString());
  return m_properties->RemoveProperty(name);
}

// Put and Remove do not call this themselves, so the caller decides when to apply and can do it
// once after several changes.
HRESULT PropertyHolder::Apply() { return m_properties != nullptr ? m_properties->ImmediateApply() : E_POINTER; }

int PropertyHolder::ReadHelpBlocks(int nPort, CString& csHex) {
  csHex.Empty();
  int blocks = 0;
  for (;;) {
    CString block;
    // Blocks are numbered from 1 and the first one that does not return S_OK ends the text, so
    // blocks after a gap are not read. An existing but empty block still counts.
    if (Get(HelpBlockName(nPort, blocks + 1), block) != S_OK) return blocks;
    csHex += block;
    ++blocks;
  }
}

}  // namespace drive_model
