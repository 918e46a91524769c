// The readable form of an encoded path text: prefix, root, "!", then CIP port segments as hexadecimal bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "PVComponents/CipPathText.h"

namespace {

constexpr std::u16string_view kPrefixTwo = u"!!CIPPATH!!!";
constexpr std::u16string_view kPrefixThree = u"!!!CIPPATH!!!";  // what the path splicing produces
constexpr std::u16string_view kLeadingBackplane = u"\\Backplane";
constexpr int kCharactersPerByte = 3;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The byte read at `start` of the byte text: blanks skipped, then one or two hexadecimal digits. None when no
// digit comes.
std::optional<uint8_t> ReadByte(std::u16string_view bytes, size_t start) {
  size_t at = start;
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  if (at >= bytes.size() || HexValue(bytes[at]) < 0) return std::nullopt;
  int value = HexValue(bytes[at++]);
  if (at < bytes.size() && HexValue(bytes[at]) >= 0) value = value * 16 + HexValue(bytes[at]);
  return static_cast<uint8_t>(value);
}

void AppendPortPart(CString& out, int port) {
  if (port == 0) {
    out += u"\\";
  } else if (port == 1) {
    out += u"\\Backplane\\";
  } else {
    out += u'\\';
    out += static_cast<WCHAR>(port + 63);
    out += u'\\';
  }
}

// The segments as readable hops; false for a segment this route cannot hold or one cut short.
bool AppendSegments(const std::vector<uint8_t>& route, CString& out) {
  size_t at = 0;
  while (at < route.size()) {
    const uint8_t segment = route[at];
    if ((segment & 0xE0) != 0) return false;  // logical, network, symbolic or data segment
    const int port = segment & 0x0F;
    if (port == 15) return false;  // an extended port number follows
    AppendPortPart(out, port);
    if ((segment & 0x10) != 0) {
      if (at + 1 >= route.size()) return false;
      const size_t length = route[at + 1];
      if (at + 2 + length > route.size()) return false;
      for (size_t i = 0; i < length; ++i) out += static_cast<WCHAR>(route[at + 2 + i]);
      at += 2 + length + (length % 2);  // an odd address carries one pad byte
    } else {
      if (at + 1 >= route.size()) return false;
      CString address;
      address.Format("%u", static_cast<unsigned>(route[at + 1]));
      out += address;
      at += 2;
    }
  }
  return true;
}

}  // namespace

BOOL DecodeCipPathText(CString encoded, CString& readable) {
  readable.Empty();
  const std::u16string_view text(encoded.GetString(), static_cast<size_t>(encoded.GetLength()));
  size_t rootStart = 0;
  if (text.substr(0, kPrefixThree.size()) == kPrefixThree) rootStart = kPrefixThree.size();
  else if (text.substr(0, kPrefixTwo.size()) == kPrefixTwo) rootStart = kPrefixTwo.size();
  else return FALSE;

  const size_t bang = text.find(u'!', rootStart);
  std::u16string_view root;
  std::u16string byteText;
  if (bang != std::u16string_view::npos) {
    root = text.substr(rootStart, bang - rootStart);
    byteText = text.substr(bang + 1);
  } else if (rootStart + 1 < text.size()) {
    byteText = text.substr(rootStart + 1);
  }
  byteText += u' ';

  std::vector<uint8_t> route;
  const size_t count = byteText.size() / kCharactersPerByte;
  route.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::optional<uint8_t> byte = ReadByte(byteText, i * kCharactersPerByte);
    if (!byte) return FALSE;
    route.push_back(*byte);
  }

  CString hops;
  if (!AppendSegments(route, hops)) return FALSE;
  if (std::u16string_view(hops.GetString(), static_cast<size_t>(hops.GetLength())).substr(0, kLeadingBackplane.size()) ==
      kLeadingBackplane)
    hops = hops.Mid(static_cast<int>(kLeadingBackplane.size()));
  readable = CString(root.data(), static_cast<int>(root.size())) + hops;
  return TRUE;
}
