// The temporary files a writer puts beside a file it replaces whole are named "<base><pid>.<count>": the base its
// file gives them, the writer's process and its own count. What is removed as a killed writer's debris must
// have that form exactly, so that a user's file whose name merely begins alike ("p.dno.saving.notes.txt") stays.
#pragma once
#include <string_view>

#include "kpl/base/types.h"

namespace kpl {

// The writer's process of `name` when it is `base` followed by exactly "<pid>.<count>" (decimal digits, a pid
// a process can have), else 0.
KPL_API long WriterOfTemporary(std::string_view name, std::string_view base);

}  // namespace kpl
