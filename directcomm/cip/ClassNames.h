// Names of CIP object classes and request paths as trace text.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

struct AsIOI;

// The built-in name of the class, else the class name of its loaded attribute template, else null.
const char* as_GetClassName(WORD classId);
// "Class(<decimal>)".
std::string as_FormatClassNumber(WORD classId);
// The class name, or the as_FormatClassNumber text when the class has no name.
std::string as_ClassNameOrNumber(WORD classId);

// Appends to the text, node by node, the class name (or number text) of each node with a class, or "TAG:"
// and the symbol of a node with a symbol and no class, separated by "->". Never writes past `size` bytes
// (the text stays terminated). Answers the text's length.
size_t as_FormatIOIPath(const AsIOI* chain, char* text, size_t size);

// Records the class of the reply being logged (a display hint).
void as_SetDisplayClass(WORD classId);
