// The user's edition file: a small XML file naming the edition of the communication server the user chose,
// which outlives every process.
#pragma once
#include <string>

#include "kpl/base/types.h"

namespace edition {

// The file's Windows path for this user (computing it deletes the older shared file of the folder when
// present).
std::u16string EditionFilePath();
// The file's content for an edition name.
std::string EditionFileContent(const std::string& editionName);

}  // namespace edition

// 1 when the file names Classic, 2 when it names Enterprise, 0 otherwise; a missing file is first written
// with "Classic".
DWORD ReadEditionFile();
// Writes the file naming the edition; 0 on success (also when it names it already, in any letter case), 5
// on failure.
DWORD WriteEditionFile(const char* editionName);
// Writes the thread's last Windows error to the console when it is not 0 (with the caller's text when
// given); answers it.
DWORD PrintLastError(const char* callerText);
