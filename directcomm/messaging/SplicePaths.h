// The layer's entry: one workstation-to-module path from the controller's two path properties.
#pragma once
#include <string>

#include "kpl/base/types.h"

// The parts of a workstation-to-controller path "prefix!driver!!hex path".
struct WorkstationPath {
  std::string driver;
  std::string hexPath;
};

// Splits and checks the text: the prefix has no "!"; the driver name (the text after the first "!" up to the
// following "!!") has 1 to 40 printable characters without "!" and "\"; the hex path is empty or path text.
bool SplitWorkstationPath(const char* text, WorkstationPath& parts);

// The communication type of a driver name (case-insensitive prefixes): "TCP" ENET, "ZT_KTC" CNET, "ZT_KT" or
// "KMO_KT" DHP, "ZT_DF1" DF1, anything else ONET.
const char* GetCommTypeFromDriver(const char* driver);

// SplicePaths: TRUE with "!!!CIPPATH!!!" + driver + "!" + spliced path text in `result`; FALSE with an empty
// result (when the result buffer has room for the terminator).
BOOL SplicePathsToBuffer(const char* workstationToController, const char* controllerToModule, char* result,
                         unsigned int resultCapacity);
