/*
 * Turns UTF-16 texts into bytes and back, cuts a single-message stream into records, translates
 * object types to CIP classes both ways, and builds the request paths of the scripts. A stream
 * travels as text, so its bytes come from BytesOfText, are split by WalkSingleMessageStream, and
 * each record's type and instance can then feed ScriptObjectClass and SingleMessagePath. The
 * functions share constant tables and keep no state between calls.
 */
#include "model/ConfigScriptBytes.h"

#include <array>
#include <utility>

namespace config_script {

// The result has an even size, so three bytes packed by TextOfBytes come back as four, the last
// one 0. The stream walk accepts that extra byte.
std::vector<BYTE> BytesOfText(const CString& csText) {
  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<size_t>(csText.GetLength()) * 2);
  for (int i = 0; i < csText.GetLength(); ++i) {
    const auto unit = static_cast<unsigned>(csText[i]);
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

CString TextOfBytes(const BYTE* pBytes, size_t nSize) {
  std::u16string text;
  text.reserve((nSize + 1) / 2);
  for (size_t i = 0; i < nSize; i += 2) {
    // With an odd size the last unit gets a high byte of 0: 01 02 03 becomes 0x0201 and 0x0003.
    const unsigned high = i + 1 < nSize ? pBytes[i + 1] : 0;
    text.push_back(static_cast<char16_t>(pBytes[i] | (high << 8)));
  }
  // The length is passed explicitly because the bytes may hold zero code units, where a plain C
  // string would end.
  return CString(text.c_str(), static_cast<int>(text.size()));
}

void ClearSecret(void* pBuffer, size_t nSize) {
  // Writes through a volatile pointer have to be carried out, whereas a plain fill of a buffer
  // about to be freed may be optimized away.
  volatile BYTE* bytes = static_cast<volatile BYTE*>(pBuffer);
  for (size_t i = 0; i < nSize; ++i) bytes[i] = 0;
}

// Records gather in a local vector and move to the caller at the end, so a rejected stream leaves
// the caller's vector untouched. An empty stream is complete with no records, and a null pRecords
// just gives the verdict.
StreamVerdict WalkSingleMessageStream(const std::vector<BYTE>& stream, std::vector<SingleMessageRecord>* pRecords) {
  std::vector<SingleMessageRecord> records;
  const size_t length = stream.size();
  size_t position = 0;
  while (position != length) {
    const size_t left = length - position;
    // Tested before the header size, since this byte is the padding of an odd-length stream and
    // not the start of a record.
    if (left == 1 && stream[position] == 0) break;
    // Past this test at least 6 bytes are left, which keeps the read of the length byte in range
    // and the subtraction below from wrapping.
    if (left <= kSingleMessageHeaderSize) return StreamVerdict::kLengthIncorrect;
    const size_t dataSize = stream[position + 4];
    // With 7 bytes left, 2 may be data, so a length byte of 3 is an overrun.
    if (dataSize > left - kSingleMessageHeaderSize) return StreamVerdict::kRecordOverrun;
    SingleMessageRecord record;
    record.nObjectType = stream[position];
    record.nInstanceLow = stream[position + 1];
    record.nInstanceHigh = stream[position + 2];
    record.nAttribute = stream[position + 3];
    const auto data = stream.begin() + static_cast<std::ptrdiff_t>(position + kSingleMessageHeaderSize);
    record.data.assign(data, data + static_cast<std::ptrdiff_t>(dataSize));
    records.push_back(std::move(record));
    // A record with 2 data bytes advances the position by 7. The overrun test keeps it from
    // passing the length, so the loop may compare with !=.
    position += kSingleMessageHeaderSize + dataSize;
  }
  if (pRecords != nullptr) *pRecords = std::move(records);
  return StreamVerdict::kComplete;
}

namespace {

// Within each table a type and a class occur once, so the same rows serve the lookup in both
// directions.
struct TypeClass {
  int nType;
  int nClass;
};

// Drives of product types 110 and 128 number their objects 1 and 3 to 16.
constexpr std::array<TypeClass, 15> kNumberedTypeClasses = {{{1, 146},
                                                            {3, 147},
                                                            {4, 148},
                                                            {5, 149},
                                                            {6, 150},
                                                            {7, 151},
                                                            {8, 152},
                                                            {9, 153},
                                                            {10, 154},
                                                            {11, 155},
                                                            {12, 156},
                                                            {13, 157},
                                                            {14, 158},
                                                            {15, 159},
                                                            {16, 160}}};

// Every other drive; types 3 and 30 take a class of their own on the second channel.
constexpr std::array<TypeClass, 12> kTypesOfOthers = {{{1, 146},
                                                      {3, 147},
                                                      {5, 149},
                                                      {6, 150},
                                                      {17, 148},
                                                      {19, 151},
                                                      {20, 152},
                                                      {23, 157},
                                                      {24, 155},
                                                      {25, 156},
                                                      {30, 158},
                                                      {33, 153}}};
// Classes 159 and 160 are absent from kTypesOfOthers, which keeps the reverse lookup unambiguous.
constexpr std::array<TypeClass, 2> kSecondChannelOfOthers = {{{3, 159}, {30, 160}}};

bool UsesNumberedTypes(int nProductType) { return nProductType == 110 || nProductType == 128; }

// 0 can mean "not found" because no row holds class 0.
template <size_t N>
int ClassOf(const std::array<TypeClass, N>& table, int nType) {
  for (const TypeClass& entry : table)
    if (entry.nType == nType) return entry.nClass;
  return 0;
}

template <size_t N>
int TypeOf(const std::array<TypeClass, N>& table, int nClass) {
  for (const TypeClass& entry : table)
    if (entry.nClass == nClass) return entry.nType;
  return 0;
}

}  // namespace

// On channel 1 type 3 gives 159 instead of 147, while type 5 has no second-channel row and falls
// through to 149. Product types 110 and 128 ignore the channel.
int ScriptObjectClass(int nProductType, int nObjectType, int nChannel) {
  if (UsesNumberedTypes(nProductType)) return ClassOf(kNumberedTypeClasses, nObjectType);
  if (nChannel == 1) {
    if (const int second = ClassOf(kSecondChannelOfOthers, nObjectType); second != 0) return second;
  }
  return ClassOf(kTypesOfOthers, nObjectType);
}

// The channel is lost on the way back: 147 and 159 both give type 3.
int ScriptObjectType(int nProductType, int nClass) {
  if (UsesNumberedTypes(nProductType)) return TypeOf(kNumberedTypeClasses, nClass);
  if (const int type = TypeOf(kTypesOfOthers, nClass); type != 0) return type;
  return TypeOf(kSecondChannelOfOthers, nClass);
}

// EPATH logical segments: 0x20 class (8-bit), 0x24 instance (8-bit), 0x25 instance (16-bit after a pad byte,
// low byte first), 0x30 attribute (8-bit).
Path ConfigObjectPath(int nChannel) {
  // A channel other than 1 counts as the first.
  const BYTE cls = nChannel == 1 ? kConfigObjectClassChannel2 : kConfigObjectClassChannel1;
  return {0x20, cls, 0x24, 0x01, 0x30, 0x05};
}

// LoadSingleMessagesFromConfigScript requires exactly 8 bytes and picks the class from index 1,
// the instance from 4 and 5 and the attribute from 7, so the layout must change in both places.
Path SingleMessagePath(BYTE nClass, BYTE nInstanceLow, BYTE nInstanceHigh, BYTE nAttribute) {
  return {0x20, nClass, 0x25, 0x00, nInstanceLow, nInstanceHigh, 0x30, nAttribute};
}

// The two password paths differ just in the instance, 0x0D here and 0x11 for the apply flag.
Path SetPasswordPath() { return {0x20, 0x93, 0x25, 0x00, 0x0D, 0x00, 0x30, 0x09}; }
Path ApplyPasswordPath() { return {0x20, 0x93, 0x25, 0x00, 0x11, 0x00, 0x30, 0x09}; }
Path DeviceCommandPath() { return {0x20, 0x97, 0x25, 0x00, 0x00, 0x00, 0x30, 0x03}; }
// This path and SemaphorePath stop at instance 0 and name no attribute.
Path ClearHostFaultPath() { return {0x20, 0x97, 0x24, 0x00}; }
Path SetSignaturePath() { return {0x20, 0x92, 0x24, 0x00, 0x30, 0x26}; }
Path SemaphorePath() { return {0x20, 0x92, 0x24, 0x00}; }

}  // namespace config_script
