// The translation of the default tag names of the drive's command and status words through
// "CommandAndStatus.xml", found in the folder that the profile's machine-wide registry key names. Each call
// reads the registry and the file again; every failure is traced and answers 0 with the word unchanged.
#pragma once
#include "kpl/afx.h"

namespace command_status {

inline constexpr WCHAR kDrivesKey[] = u"Software\\Corvane Software\\DrivesKPL";
inline constexpr WCHAR kFolderValue[] = u"StatusAndCommandPath";
inline constexpr WCHAR kFileName[] = u"CommandAndStatus.xml";
// The longest text the folder value and the server path may hold, without the terminator.
inline constexpr DWORD kMaxPathValue = 260;

// The translation file: an absolute folder from the registry (the key is only read) and the file's name; 1
// only when that names a regular file.
BOOL FindTranslationFile(CString& path);
// Whether the registered XML document server is version 4 or later ("msxml4.dll", "msxml6.dll").
BOOL IsXmlServerInstalled();
// Looks the English word up in the file: the first Translate element of `language` below a Word element
// (below Words) whose English attribute is the word. 1 with the word replaced, else 0 with the word kept.
BOOL TranslateFromFile(const CString& file, int language, CString& word);
// The file lookup, the server check and the translation together, for a drive language.
BOOL TranslateWord(int language, CString& word);

}  // namespace command_status
