// Transfer of raw texts (whose storage holds arbitrary bytes, two a character, low byte first) as hex and Base64.
#include <string>

#include "Base64.h"
#include "PVComponents/TextUtilities.h"

namespace {

std::string StorageBytes(const CString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
  for (int i = 0; i < text.GetLength(); ++i) {
    WCHAR c = text[i];
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Packs bytes two to a character; an odd last byte fills a character of its own.
void AppendStorageBytes(CString& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2) {
    unsigned low = static_cast<unsigned char>(bytes[i]);
    unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    out += static_cast<WCHAR>(low | (high << 8));
  }
}

int HexValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

void BstrToHexString(CString raw, CString& out) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  for (char byte : StorageBytes(raw)) {
    unsigned char b = static_cast<unsigned char>(byte);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

void HexStringToBstr(CString hex, CString& out) {
  std::string bytes;
  for (int i = 0; i + 1 < hex.GetLength(); i += 2)
    bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  AppendStorageBytes(out, bytes);
}

int EncodeBstrBase64(CString text, CString& out) {
  out.Empty();
  AppendStorageBytes(out, base64::Encode(StorageBytes(text)));
  return 1;
}

int DecodeBstrBase64(CString text, CString& out) {
  out.Empty();
  std::string input = StorageBytes(text);
  while (!input.empty() && input.back() == 0) input.pop_back();  // the odd-length padding of the encoder
  std::string bytes;
  if (!base64::Decode(input, bytes)) return 0;
  AppendStorageBytes(out, bytes);
  return 1;
}
