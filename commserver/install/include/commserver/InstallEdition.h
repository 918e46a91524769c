// Installs one edition of the communication server stand-in into the file root, the way the real server's
// set-up leaves a machine: the library as "C:\Windows\System32\<file>" and the edition's key under HKLM.
#pragma once
#include <string>

namespace commserver {

enum class Edition { Classic, Enterprise };

// The library's file name ("ostrand32.dll" / "ostrande.dll") and HKLM key of an edition.
const char16_t* EditionFileName(Edition edition);
const char16_t* EditionRegistryKey(Edition edition);

// Copies the built library (a POSIX path) into the file root's system folder and creates the edition's key
// with a default value. Empty when done, else what failed.
std::string InstallEdition(Edition edition, const std::string& builtLibrary);

}  // namespace commserver
