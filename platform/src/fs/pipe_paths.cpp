/*
 * Splits a pipe path into machine and name, and keeps one process-wide opener in an atomic
 * pointer, so registering and reading it need no lock.
 */
#include "fs/pipe_paths.h"

#include <atomic>

#include "fs/pathtext.h"

namespace kpl::fs {
namespace {

bool IsPipeWord(std::u16string_view word) {
  static constexpr std::u16string_view kPipe = u"pipe";
  if (word.size() != kPipe.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char16_t c = word[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kPipe[i]) return false;
  }
  return true;
}

std::atomic<PipeClientOpener> g_opener{nullptr};
}  // namespace

std::optional<PipePath> ParsePipePath(std::u16string_view path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return std::nullopt;
  std::u16string_view rest = path.substr(2);
  size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  // The machine must be non-empty and followed by a separator, so "\\\pipe\x" is refused here.
  if (end == 0 || end == rest.size()) return std::nullopt;
  std::u16string_view machine = rest.substr(0, end);
  rest = rest.substr(end + 1);
  size_t wordEnd = 0;
  while (wordEnd < rest.size() && !IsSeparator(rest[wordEnd])) ++wordEnd;
  // A separator must follow the word too: "\\.\pipe" is refused, while "\\.\pipe\" is accepted
  // with an empty name.
  if (wordEnd == rest.size() || !IsPipeWord(rest.substr(0, wordEnd))) return std::nullopt;
  return PipePath{std::u16string(machine), std::u16string(rest.substr(wordEnd + 1))};
}

void SetPipeClientOpener(PipeClientOpener opener) { g_opener.store(opener); }

PipeClientOpener CurrentPipeClientOpener() { return g_opener.load(); }

}  // namespace kpl::fs
