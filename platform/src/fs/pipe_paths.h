// Paths of the pipe namespace ("\\.\pipe\name", "\\machine\pipe\name"). The files module only recognises
// them: CreateFileW hands them to the module that owns pipes, which registers its opener when the library
// loads.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

struct PipePath {
  std::u16string machine;  // "." for this machine
  std::u16string name;     // what follows "\pipe\", as given
};

// The parts of a pipe path; nothing when the text is not one. Either slash separates; "pipe" may be in
// any letter case. The name may be empty or hold further separators: the pipe module judges it.
std::optional<PipePath> ParsePipePath(std::u16string_view path);

// Opens the client end of a pipe: a new handle, or INVALID_HANDLE_VALUE with the last error set.
using PipeClientOpener = HANDLE (*)(const PipePath& path, DWORD desiredAccess);
void SetPipeClientOpener(PipeClientOpener opener);
// The registered opener, or null.
PipeClientOpener CurrentPipeClientOpener();

}  // namespace kpl::fs
