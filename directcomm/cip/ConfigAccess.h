// Shared by the configuration files: access to a block (the default block under the library data lock) and
// bounded text copies into its fields.
#pragma once
#include <cstring>
#include <type_traits>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"

// Runs `work` on the block, or on the default block under the library data lock when the block is null.
// When the lock cannot be had the work is skipped and a zero result answered.
template <class Work>
auto WithConfig(AsConfigBlock* block, Work&& work) -> decltype(work(*block)) {
  using Result = decltype(work(*block));
  if (block != nullptr) return work(*block);
  AsLockGuard lock;
  if (!lock.Held()) {
    if constexpr (std::is_void_v<Result>)
      return;
    else
      return Result{};
  }
  // The work may have changed the verbose flags, which are read without the lock.
  struct PublishVerbose {
    ~PublishVerbose() { as_PublishDefaultVerbose(); }
  } publish;
  return work(*as_GetDefaultConfiguration());
}

// Copies at most `maxChars` characters of the text into the field and terminates it.
template <size_t N>
void CopyText(char (&field)[N], const char* text, size_t maxChars = N - 1) {
  if (maxChars > N - 1) maxChars = N - 1;
  const size_t length = text != nullptr ? strnlen(text, maxChars) : 0;
  if (length != 0) std::memcpy(field, text, length);
  field[length] = '\0';
}
