// BSTR allocation: a 32-bit byte length, the bytes, and a zero terminator that is not counted.
#include "kpl/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kpl/text/cstring.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// Far beyond any text; keeps every size computation inside 32 bits.
constexpr uint64_t kMaxBytes = 0x7FFFFFF0u;

uint32_t StoredByteLength(BSTR text) {
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - kPrefix, sizeof bytes);
  return bytes;
}

// The block holds the prefix, the bytes rounded up to whole characters, and one zero character; everything
// after the bytes is zero, so the text is terminated also when its byte length is odd.
size_t BlockSize(uint64_t bytes) { return kPrefix + static_cast<size_t>((bytes + 1) / 2 * 2) + sizeof(OLECHAR); }

// A new BSTR of `bytes` bytes copied from `source` (zeros when it is null); NULL when too long or out of memory.
BSTR Allocate(const void* source, uint64_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  const size_t size = BlockSize(bytes);
  auto* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  const uint32_t stored = static_cast<uint32_t>(bytes);
  std::memcpy(block, &stored, sizeof stored);
  if (source != nullptr) std::memcpy(block + kPrefix, source, static_cast<size_t>(bytes));
  else std::memset(block + kPrefix, 0, static_cast<size_t>(bytes));
  std::memset(block + kPrefix + bytes, 0, size - kPrefix - static_cast<size_t>(bytes));
  return reinterpret_cast<BSTR>(block + kPrefix);
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return Allocate(text, uint64_t{kpl::WideLength(text)} * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) { return Allocate(text, uint64_t{length} * sizeof(OLECHAR)); }

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return Allocate(bytes, length); }

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (target == nullptr) return FALSE;
  return SysReAllocStringLen(target, text, static_cast<UINT>(kpl::WideLength(text)));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (target == nullptr) return FALSE;
  BSTR replacement = SysAllocStringLen(text, length);  // before freeing: `text` may point into *target
  if (replacement == nullptr) return FALSE;
  SysFreeString(*target);
  *target = replacement;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  char* block = reinterpret_cast<char*>(text) - kPrefix;
#ifndef NDEBUG
  // A text read after it was freed shows as a run of 0xDDDD characters (the sanitizer build reports it).
  std::memset(block, 0xDD, BlockSize(StoredByteLength(text)));
#endif
  std::free(block);
}

UINT SysStringLen(BSTR text) { return text == nullptr ? 0 : StoredByteLength(text) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : StoredByteLength(text); }

}  // extern "C"

namespace kpl::com {

BSTR CopyBstr(BSTR text, bool* ok) {
  BSTR copy = text == nullptr ? nullptr : SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
  if (ok != nullptr) *ok = text == nullptr || copy != nullptr;
  return copy;
}

OLECHAR* AllocBstrOf(std::u16string_view text) {
  if (text.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

OLECHAR* ReplaceBstr(OLECHAR** target, std::u16string_view text) {
  if (target == nullptr) return nullptr;
  BSTR replacement = AllocBstrOf(text);
  if (replacement == nullptr) return nullptr;
  SysFreeString(*target);
  *target = replacement;
  return replacement;
}

}  // namespace kpl::com

HRESULT CComBSTR::Join(const OLECHAR* text, UINT length) {
  if (length == 0) return S_OK;
  if (text == nullptr) return E_POINTER;
  const UINT mine = Length();
  if (uint64_t{mine} + length > kMaxBytes / sizeof(OLECHAR)) return E_OUTOFMEMORY;
  BSTR joined = SysAllocStringLen(nullptr, mine + length);
  if (joined == nullptr) return E_OUTOFMEMORY;
  if (mine > 0) std::memcpy(joined, m_str, mine * sizeof(OLECHAR));
  std::memcpy(joined + mine, text, length * sizeof(OLECHAR));  // `text` may be m_str itself: still alive here
  SysFreeString(m_str);
  m_str = joined;
  return S_OK;
}

HRESULT CComBSTR::ChangeCase(bool upper) {
  if (m_str == nullptr) return S_OK;
  std::u16string text(kpl::com::BstrView(m_str));
  if (upper) kpl::text::MakeUpperInPlace(text);
  else kpl::text::MakeLowerInPlace(text);
  std::memcpy(m_str, text.data(), text.size() * sizeof(OLECHAR));  // same length: letters map one to one
  return S_OK;
}
