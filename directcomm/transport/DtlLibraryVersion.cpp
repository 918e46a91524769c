/*
 * Reports the client library's version as text and as four numbers, and a fixed version for the
 * static library. Both queries go through Prepare, which checks the call and presets the outputs,
 * so a later failure leaves the unknown text and zeros.
 */
#include "transport/DtlLibraryVersion.h"

#include <cstdio>
#include <cstring>

#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"

namespace {

constexpr uint32_t kVersionBufferSize = 128;
constexpr DWORD kStaticVersion[4] = {1, 10, 2016, 159};
constexpr int kCompilerVersion = 140;
// Larger pieces are not version numbers; they stop growing here rather than overflow.
constexpr DWORD kNumberCap = 0xFFFFFFF;

// At least one output is required. The two error returns come before any write, so they leave the
// outputs untouched.
HRESULT Prepare(std::string* text, DWORD numbers[4], const char* unknown) {
  if (text == nullptr && numbers == nullptr) return E_INVALIDARG;
  if (GetTzOnlineStartCount() <= 0) return TzE_NOTINITIALIZED;
  if (numbers != nullptr) std::memset(numbers, 0, 4 * sizeof(DWORD));
  if (text != nullptr) *text = unknown;
  return S_OK;
}

bool DtlLibraryVersionIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Pieces end at a dot or space: "Name 5.80.3000.20 x" gives 5, 80, 3000, 20. Other characters
// after the digits are skipped, so "3-beta.1" gives 3, 1, 0, 0. A piece that does not start with a
// digit counts as 0.
void ReadVersionNumbers(const std::string& text, DWORD numbers[4]) {
  std::memset(numbers, 0, 4 * sizeof(DWORD));
  size_t at = 0;
  while (at < text.size() && !DtlLibraryVersionIsDigit(text[at])) ++at;
  for (int piece = 0; piece < 4 && at < text.size(); ++piece) {
    DWORD value = 0;
    for (; at < text.size() && DtlLibraryVersionIsDigit(text[at]); ++at) {
      // A value below the cap grows to at most 2684354549, which fits a DWORD; "9999999999" stops
      // at 999999999.
      if (value < kNumberCap) value = value * 10 + static_cast<DWORD>(text[at] - '0');
    }
    numbers[piece] = value;
    while (at < text.size() && text[at] != '.' && text[at] != ' ') ++at;
    if (at < text.size()) ++at;
  }
}

HRESULT GetDtlLibraryVersion(std::string* text, DWORD numbers[4]) {
  const HRESULT prepared = Prepare(text, numbers, "Netwick Unknown");
  if (prepared != S_OK) return prepared;
  // The extra byte is not offered to the library, so the text stays terminated even if all 128
  // bytes are filled.
  char buffer[kVersionBufferSize + 1] = {};
  // Any failure ends here, including 45 for an unbound entry, so the Enterprise substitute text
  // never reaches the caller.
  if (DtlVersion(buffer, kVersionBufferSize) != 0) return E_FAIL;
  std::string version(buffer);
  if (const size_t lineBreak = version.find('\n'); lineBreak != std::string::npos) version[lineBreak] = ' ';
  if (numbers != nullptr) ReadVersionNumbers(version, numbers);
  if (text != nullptr) *text = version;
  return S_OK;
}

HRESULT GetStaticDtlLibraryVersion(std::string* text, DWORD numbers[4]) {
  const HRESULT prepared = Prepare(text, numbers, "Static Library Not Used");
  if (prepared != S_OK) return prepared;
  // Under Classic the real library must answer first; its version is discarded, but its failure is
  // passed on.
  if (IsClassicEdition()) {
    std::string libraryText;
    DWORD libraryNumbers[4];
    const HRESULT library = GetDtlLibraryVersion(&libraryText, libraryNumbers);
    if (FAILED(library)) return library;
  }
  if (numbers != nullptr) std::memcpy(numbers, kStaticVersion, sizeof kStaticVersion);
  if (text != nullptr) {
    char formatted[64];
    // Gives a text ending in "VC140.lib : 1.10.2016.159"; the middle two pieces are padded to two
    // digits.
    std::snprintf(formatted, sizeof formatted, "ostrandCE.VC%d.lib : %u.%02u.%02u.%u", kCompilerVersion,
                  kStaticVersion[0], kStaticVersion[1], kStaticVersion[2], kStaticVersion[3]);
    *text = formatted;
  }
  return S_OK;
}
