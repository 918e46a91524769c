// The member lists of the connection's input and output data types: the standard drive's datalink words, the
// indirect references of the drives whose datalinks may point at any port, and the static-assembly words of
// the drive with the embedded controller. All three name a parameter's word, and its bits when the parameter
// is a bit field, the same way.
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "model/DatalinkWords.h"
#include "model/DriveInterface.h"
#include "model/MemberListText.h"
#include "model/ParameterTable.h"

namespace {

constexpr int kNetworkIOMemberListsDatalinkCount = 4;
constexpr int kNetworkIOMemberListsDatalinkWords = 8;
constexpr int kNetworkIOMemberListsModuleWords = 16;
constexpr int kNetworkIOMemberListsStaticAssemblyWords = 21;
constexpr LONG kFlagBitField = 12;
// One slot for each bit of the widest word: Append reaches bit 31 at most, so its name and counter
// arrays must have 32 elements.
constexpr int kBitSlots = 32;

constexpr UINT kTextUndefinedDatalinkWord = 1021;  // 1021-1028: words A1 to D2
constexpr UINT kTextUndefinedModuleWord = 1029;
constexpr UINT kTextUndefinedInteger = 1030;
constexpr UINT kTextUndefinedReal = 1031;
constexpr const char16_t* kUndefinedDatalinkWords[kNetworkIOMemberListsDatalinkWords] = {
    u"Undefined_A1", u"Undefined_A2", u"Undefined_B1", u"Undefined_B2",
    u"Undefined_C1", u"Undefined_C2", u"Undefined_D1", u"Undefined_D2"};

// Data type codes of the drive database's parameters.
constexpr LONG kType8Bit = 0;
constexpr LONG kType16Bit = 1;
constexpr LONG kType32BitSigned = 4;
constexpr LONG kTypeReal = 6;
constexpr LONG kType32Bit = 15;

// Static-assembly parameters whose names collide with the embedded controller's own tags.
bool IsReservedStaticAssemblyParameter(int nParameter) { return nParameter == 151 || nParameter == 155; }

std::u16string_view NetworkIOMemberListsView(const CComBSTR& text) {
  return text.m_str != nullptr ? std::u16string_view(text.m_str) : std::u16string_view();
}

// Makes a copy, so unlike the view above the result may be kept after the BSTR is gone. A null
// BSTR gives an empty string.
CString TextOf(const CComBSTR& text) { return CString(text.m_str != nullptr ? text.m_str : u""); }

// What the member of one parameter word is made of.
struct ParameterWord {
  CString csName;  // already a valid tag name
  // Besides the type's width, this limits how many bits of a bit field get a member.
  ULONG nMaximum = 0;
  LONG nTypeCode = 0;
  bool bBitField = false;
};

// Reads and names parameter words of one device and appends their members, logging under the builder's tag.
class ParameterWordWriter {
 public:
  // The table is held by reference and the tag as a bare pointer, so both must outlive the writer.
  // The builders below declare the table just before the writer in the same scope.
  ParameterWordWriter(const drive_model::ParameterTable& table, LONG nSchemaInstance, const char16_t* pszTag)
      : m_table(table), m_nSchemaInstance(nSchemaInstance), m_pszTag(pszTag) {}

  // The parameter's name as a tag name, its maximum, type code and whether it is a bit field.
  bool Read(int nParameter, ParameterWord& word) const {
    CComBSTR name, units, description, defaultText;
    LONG defaultValue = 0, minimum = 0, decimals = 0, multiplier = 0, access = 0, typeCode = 0;
    ULONG maximum = 0;
    // The generic lambda takes whichever interface pointer Invoke passes in, so one piece of code
    // serves each kind of parameter table.
    HRESULT hr = m_table.Invoke([&](auto* table) {
      return table->GetParameterAttributesFull(m_nSchemaInstance, nParameter, &name, &units, &description,
                                               &defaultText, &defaultValue, &minimum, &maximum, &decimals,
                                               &multiplier, &access, &typeCode);
    });
    if (FAILED(hr)) {
      TRACE_DUMP(1, m_pszTag, "ERROR: Failed call to GetParameterAttributesFull: %08X SI: %d Parameter: %d", hr,
                 static_cast<int>(m_nSchemaInstance), nParameter);
      return false;
    }
    LONG bitField = 0;
    hr = m_table.Invoke([&](auto* table) {
      return table->GetParameterAttributeFlag(m_nSchemaInstance, nParameter, kFlagBitField, &bitField);
    });
    if (FAILED(hr)) {
      TRACE_DUMP(1, m_pszTag, "ERROR: Failed call to GetParameterAttributeFlag: %08X SI: %d Parameter: %d", hr,
                 static_cast<int>(m_nSchemaInstance), nParameter);
      return false;
    }
    // The caller's word is filled only once both queries have succeeded; a failed Read leaves it
    // as it was.
    word.csName = TextOf(name);
    MakeValidTagName(word.csName, true);
    word.nMaximum = maximum;
    word.nTypeCode = typeCode;
    word.bBitField = bitField != 0;
    return true;
  }

  // The word member under the given name and type, then the members of its bits.
  bool Append(int nParameter, const ParameterWord& word, const CString& csName, const CString& csDataType,
              drive_model::MemberListText& list) const {
    // The word is appended before its type is checked, so a false result can leave the list with a
    // bit field that lacks some or all of its bits. The builders then return 0 without handing the
    // list out.
    list.AppendWord(csName, csDataType, word.bBitField);
    if (!word.bBitField) return true;
    int lastBit = 0;
    switch (word.nTypeCode) {
      case kType8Bit: lastBit = 7; break;
      case kType16Bit: lastBit = 15; break;
      case kType32Bit: lastBit = 31; break;
      default: return false;  // only whole 8, 16 or 32-bit words have bits
    }
    CString names[kBitSlots];
    int counters[kBitSlots];
    for (int& counter : counters) counter = 1;
    // Stops at the type's last bit or at the first bit whose weight exceeds the maximum, whichever
    // comes first. A maximum of 5 gives bits 0, 1 and 2, since 1, 2 and 4 fit and 8 does not; a
    // maximum of 0 gives none. The shift is done in 64 bits so that bit 31 does not overflow a
    // signed int.
    for (int bit = 0; bit <= lastBit && (1ull << bit) <= word.nMaximum; ++bit) {
      CComBSTR enumText;
      const HRESULT hr = m_table.Invoke(
          [&](auto* table) { return table->GetParameterEnumText(m_nSchemaInstance, nParameter, bit, &enumText); });
      if (FAILED(hr)) {
        TRACE_DUMP(1, m_pszTag, "ERROR: Failed call to GetParameterEnumText: %08X SI: %d Parameter: %d", hr,
                   static_cast<int>(m_nSchemaInstance), nParameter);
        return false;
      }
      CString bitName = TextOf(enumText);
      MakeValidTagName(bitName, true);
      // A name already given to an earlier bit gets that bit's next number; the renamed text is what the
      // later bits are compared with.
      for (int earlier = 0; bit > 0 && earlier <= bit; ++earlier) {
        // With three bits all named Reserved, bit 0 keeps the name, bit 1 matches it and becomes
        // Reserved1, which raises bit 0's counter to 2, and bit 2 becomes Reserved2. The scan goes
        // on after a rename, so the new name is also checked against the bits that follow in the
        // array.
        if (bitName != names[earlier]) continue;
        CString numbered;
        numbered.Format(u"%s%d", bitName.GetString(), counters[earlier]);
        ++counters[earlier];
        bitName = numbered;
      }
      names[bit] = bitName;
      list.AppendBit(csName, bitName, bit);
    }
    return true;
  }

 private:
  const drive_model::ParameterTable& m_table;
  LONG m_nSchemaInstance;
  const char16_t* m_pszTag;
};

}  // namespace

// Builds the members of the standard drive's datalinks: the module's enables decide which
// datalinks appear, GetIOParameters says which parameter each word carries, and the writer
// supplies names and bits. csXml is assigned only at the end, so a result of 0 leaves it
// unchanged.
int CDriveInterface::GetGraftXML(int nIOType, const CString& csWordType, CString& csXml) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetGraftXML 01";
  TRACE_DUMP(3, kTag, "nIOType: %d", nIOType);
  if (m_pIQXDrivePeerCommunication == nullptr) return 0;
  const int port = GetConnectedCommModulePort(kTreeWorking);
  const int commInstance = GetPortSchemaInstance(port, kTreeWorking);
  LONG enables[kNetworkIOMemberListsDatalinkCount] = {};
  HRESULT hr = m_pIQXDrivePeerCommunication->GetDataLinkEnables(commInstance, &enables[0], &enables[1],
                                                                &enables[2], &enables[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinkEnables(%d): %08X Port: %d", commInstance, hr, port);
    return 0;
  }
  int words[kNetworkIOMemberListsDatalinkWords] = {};
  if (!GetIOParameters(nIOType, words)) return 0;

  // Names come from the English copy so that the members do not change with the drive's language.
  const int englishHost = GetHostSchemaInstance(kTreeEnglish);
  drive_model::ParameterTable table(nullptr, nullptr, false);
  drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                  englishHost, &table);
  const ParameterWordWriter writer(table, englishHost, kTag);
  // The connection's own four member names; a parameter with the same name would otherwise give
  // the data type two members called alike.
  const CString* tagNames[] = {&m_csCommandTagName, &m_csReferenceTagName, &m_csStatusTagName,
                               &m_csFeedbackTagName};

  drive_model::MemberListText list;
  for (int datalink = 0; datalink < kNetworkIOMemberListsDatalinkCount; ++datalink) {
    if (enables[datalink] == 0) continue;
    // Visits the two words of the datalink: datalink 2, the third, covers words 4 and 5, which are
    // C1 and C2.
    for (int word = 2 * datalink; word < 2 * datalink + 2; ++word) {
      const int parameter = words[word];
      if (parameter == 0) {
        // The text id and the fallback name go by the same index: word 3 is id 1024 with the
        // fallback Undefined_B2. The member is still written so that the words after it keep their
        // places.
        list.AppendWord(LoadModelString(kTextUndefinedDatalinkWord + word, kUndefinedDatalinkWords[word]),
                        csWordType, false);
        continue;
      }
      ParameterWord read;
      if (!writer.Read(parameter, read)) return 0;
      CString dataType = csWordType;
      bool pairEnds = false;
      // In a connection of 16-bit words, a 32-bit or REAL parameter needs the whole pair and
      // becomes one DINT member. In a connection of 32-bit words each word holds a parameter by
      // itself, so a REAL one only changes the member's type and the second word is still visited.
      if (csWordType == u"INT" &&
          (read.nTypeCode == kType32BitSigned || read.nTypeCode == kTypeReal || read.nTypeCode == kType32Bit)) {
        dataType = u"DINT";
        pairEnds = true;
      } else if (csWordType == u"DINT" && read.nTypeCode == kTypeReal) {
        dataType = u"REAL";
      }
      CString name = read.csName;
      // A parameter whose name equals one of the connection's tag names gets a suffix once; the
      // loop stops there, as the longer name is not compared again.
      for (const CString* tagName : tagNames)
        if (name == *tagName) {
          name += u"_param";
          break;
        }
      if (!writer.Append(parameter, read, name, dataType, list)) return 0;
      if (pairEnds) break;  // a 32-bit parameter fills both words of its datalink
    }
  }
  csXml = list.Text();
  return 1;
}

// Builds the members for datalinks that hold references. The list gives the datalink parameters,
// their values are split into port and parameter, and that parameter is then looked up on its own
// device in the English tree. Mode 1 takes the drive's eight words and mode 2 the module's
// sixteen; any other mode succeeds with an empty member list. The word type passed in is not used,
// as the members are DINT or REAL.
int CDriveInterface::GetIndirectGraftXML(int nMode, int nIOType, const CString& /*csWordType*/, CString& csXml) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetIndirectGraftXML 01";
  TRACE_DUMP(3, kTag, "nIOType: %d", nIOType);
  UpdateEnglishModelDefFromModel(kTreeWorking);
  if (nMode != 1 && nMode != 2) {
    csXml = drive_model::MemberListText().Text();
    return 1;
  }
  if (m_pIQXDrivePeerCommunication == nullptr) return 0;

  std::vector<int> words;
  LONG enables[kNetworkIOMemberListsDatalinkCount] = {};
  int listInstance = 0;
  HRESULT hr = S_OK;
  if (nMode == 1) {
    const int commInstance = GetPortSchemaInstance(GetConnectedCommModulePort(kTreeWorking), kTreeWorking);
    hr = m_pIQXDrivePeerCommunication->GetDataLinkEnables(commInstance, &enables[0], &enables[1], &enables[2],
                                                          &enables[3]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinkEnables: %08X ", hr);
      return 0;
    }
    // The drive's lists are read as their datalink parameters: the parameters' values are the references.
    listInstance = GetHostSchemaInstance(kTreeWorking);
    // Starts at zero so that a position the lists leave unfilled is treated as having no
    // parameter.
    words.assign(kNetworkIOMemberListsDatalinkWords, 0);
    for (int datalink = 0; datalink < kNetworkIOMemberListsDatalinkCount; ++datalink) {
      LONG entries = 0;
      LONG width = 0;
      CComBSTR list;
      hr = m_pIQXDrivePeerCommunication->GetDataLinksParameterList(listInstance, (nIOType == 2 ? 10 : 20) + datalink,
                                                                    &entries, &width, &list);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinksList: %08X ", hr);
        return 0;
      }
      if (list.Length() == 0) return 0;
      drive_model::FillListWords(NetworkIOMemberListsView(list), &words[2 * datalink], 2);
    }
  } else {
    listInstance = GetPortSchemaInstance(GetConnectedCommModulePort(kTreeWorking), kTreeWorking);
    LONG entries = 0;
    LONG width = 0;
    CComBSTR list;
    hr = m_pIQXDrivePeerCommunication->GetDataLinksList(listInstance, nIOType == 1 ? 51 : 50, &entries, &width, &list);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetDataLinksList: %08X ", hr);
      return 0;
    }
    if (list.Length() == 0) return 0;
    words.assign(kNetworkIOMemberListsModuleWords, 0);
    drive_model::FillListWords(NetworkIOMemberListsView(list), words.data(), kNetworkIOMemberListsModuleWords);
  }

  drive_model::ParameterTable listTable(nullptr, nullptr, false);
  hr = drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                       listInstance, &listTable);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceAttribute: %08X ", hr);
    return 0;
  }
  std::vector<LONG> values(words.size(), 0);
  // In mode 1 all eight words are visited. In mode 2 the end starts at -1 and moves to the last
  // word with a value: with values at indexes 0 and 4 the list gets five words, three of them
  // undefined, and with no values it stays empty.
  int lastWord = nMode == 1 ? kNetworkIOMemberListsDatalinkWords - 1 : -1;
  for (size_t i = 0; i < words.size(); ++i) {
    // A value that cannot be read is treated as no reference, which makes the word undefined
    // instead of ending the method.
    if (words[i] != 0 && FAILED(listTable.GetValue(listInstance, words[i], 0, &values[i]))) values[i] = 0;
    if (values[i] != 0 && static_cast<int>(i) > lastWord) lastWord = static_cast<int>(i);
  }

  const int englishHost = GetHostSchemaInstance(kTreeEnglish);
  drive_model::MemberListText list;
  for (int i = 0; i <= lastWord; ++i) {
    LONG port = 0;
    LONG parameter = 0;
    LONG bit = 0;
    // A reference that cannot be split is reduced to zeros and so falls into the undefined branch
    // below.
    if (words[i] != 0 && FAILED(listTable.SplitIndirect(listInstance, words[i], values[i], &port, &parameter, &bit)))
      port = parameter = bit = 0;
    if (parameter == 0) {
      if (nMode == 1) {
        // Two words share an enable, so words 4 and 5 both look at enables[2]. An undefined word
        // of a disabled datalink gets no member.
        if (enables[i / 2] != 0)
          list.AppendWord(LoadModelString(kTextUndefinedDatalinkWord + i, kUndefinedDatalinkWords[i]), u"DINT", false);
      } else {
        CString name;
        // Numbered from 1, so the word at index 3 falls back to Undefined_4.
        name.Format(LoadModelString(kTextUndefinedModuleWord, u"Undefined_%d"), i + 1);
        list.AppendWord(name, u"DINT", false);
      }
      continue;
    }
    // Port 0 refers to the drive itself; a higher port is translated into the instance of the
    // device on that port under the English host.
    LONG device = englishHost;
    if (port > 0) {
      hr = m_pIQXDriveSchemaManager != nullptr ? m_pIQXDriveSchemaManager->GetPortSchemaInstance(englishHost, port, &device)
                                               : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: calling GetPortSchemaInstance: %08X ", hr);
        return 0;
      }
    }
    // The table is read anew for each word because neighbouring words can refer to different
    // devices.
    drive_model::ParameterTable deviceTable(nullptr, nullptr, false);
    hr = drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter,
                                         device, &deviceTable);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceAttribute: %08X ", hr);
      return 0;
    }
    const ParameterWordWriter writer(deviceTable, device, kTag);
    ParameterWord read;
    if (!writer.Read(parameter, read)) return 0;
    CString name = read.csName;
    // The port prefix keeps parameters of the same name on different devices apart: Speed on port
    // 5 becomes P5_Speed, while the drive's own stays Speed.
    if (port > 0) name.Format(u"P%d_%s", static_cast<int>(port), read.csName.GetString());
    if (!writer.Append(parameter, read, name, read.nTypeCode == kTypeReal ? u"REAL" : u"DINT", list)) return 0;
  }
  csXml = list.Text();
  return 1;
}

// Lists the static-assembly words from nFirstWord to the last of the 21, first the REAL words and
// then DINT for all that remain. With a first word of 1 and 10 REAL words, words 1 to 10 are REAL
// and 11 to 20 are DINT. The count of DINT words passed in is not used.
int CDriveInterface::GetFennickGraftXML(int nIOType, int nFirstWord, int nRealWords, int /*nDintWords*/,
                                        CString& csXml) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetFennickGraftXML 01";
  TRACE_DUMP(3, kTag, "nIOType: %d", nIOType);
  int words[kNetworkIOMemberListsStaticAssemblyWords] = {};
  if (!GetSAParameters(nIOType, words)) return 0;
  const int host = GetHostSchemaInstance(kTreeWorking);
  drive_model::ParameterTable table(nullptr, nullptr, false);
  drive_model::ReadParameterTable(m_pIQXDriveSchemaManager, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter, host,
                                  &table);
  const ParameterWordWriter writer(table, host, kTag);
  const CString undefinedReal = LoadModelString(kTextUndefinedReal, u"UndefinedReal");
  const CString undefinedInteger = LoadModelString(kTextUndefinedInteger, u"UndefinedInteger");

  drive_model::MemberListText list;
  int realWords = 0;
  int dintWords = 0;
  // A negative start would index in front of the array, so the loop begins at 0; a start of 21 or
  // more gives an empty list.
  const int firstWord = nFirstWord < 0 ? 0 : nFirstWord;
  for (int word = firstWord; word < kNetworkIOMemberListsStaticAssemblyWords; ++word) {
    // Compared in 64 bits: a caller's count can never wrap the end of the REAL words.
    const bool real = static_cast<long long>(word) < static_cast<long long>(nFirstWord) + nRealWords;
    // Each type has its own counter, which also advances for words that have a parameter. If the
    // first REAL word has one and the second does not, the second is named UndefinedReal01, so the
    // number shows the word's place among its type.
    const int ordinal = real ? realWords++ : dintWords++;
    const CString dataType = real ? u"REAL" : u"DINT";
    const int parameter = words[word];
    if (parameter == 0) {
      CString name;
      name.Format(u"%s%02d", (real ? undefinedReal : undefinedInteger).GetString(), ordinal);
      list.AppendWord(name, dataType, false);
      continue;
    }
    ParameterWord read;
    if (!writer.Read(parameter, read)) return 0;
    CString name = read.csName;
    // The suffix avoids a clash with the controller's own tags. It is chosen by parameter number,
    // not by comparing names as GetGraftXML does.
    if (IsReservedStaticAssemblyParameter(parameter)) name += u"_param";
    if (!writer.Append(parameter, read, name, dataType, list)) return 0;
  }
  csXml = list.Text();
  return 1;
}
