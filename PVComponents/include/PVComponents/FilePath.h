// CFilePath: one Windows-form path text and the questions the plug-ins ask of it (name parts, existence,
// kind, validity), with the few file operations they need (append a component, create a folder tree,
// delete). Nothing normalises the text; comparisons ignore case.
#pragma once
#include "kpl/afx.h"
#include "kpl/win32.h"

class CFilePath : public CObject {
  DECLARE_DYNAMIC(CFilePath)

 public:
  CFilePath() = default;
  CFilePath(const CFilePath& other) = default;
  CFilePath(const WCHAR* path);     // NOLINT: implicit, a path text is a path
  CFilePath(const CString& path);   // NOLINT
  // The full file name of a module in its long form; empty when either cannot be had.
  explicit CFilePath(HMODULE module);
  ~CFilePath() override = default;

  CFilePath& operator=(const CFilePath& other) = default;
  CFilePath& operator=(const WCHAR* path);

  // Equality of the path texts, ignoring case.
  bool operator==(const CFilePath& other) const;
  bool operator==(const WCHAR* path) const;
  bool operator!=(const CFilePath& other) const { return !(*this == other); }
  bool operator!=(const WCHAR* path) const { return !(*this == path); }

  const CString& GetPath() const { return m_path; }

  // The text before the last "\" (without it); empty when there is none.
  CString GetDirectory() const;
  // The text after the last "." of the last name; empty when that name has no ".".
  CString GetExtension() const;
  // The last name up to its last "." (all of it when it has none); with the extension: the whole name
  // when the extension is not empty.
  CString GetFileName(bool withExtension) const;

  // Appends a component by the shell's rule (one "\" between, "." and ".." resolved) within MAX_PATH
  // characters; the path changes only on success.
  bool Append(const WCHAR* component);

  // Not empty and names an existing file or folder (an empty path is answered without the file system).
  bool Exists() const;
  bool IsDirectory() const;
  bool IsFile() const;
  // No / * ? " < > |, and no ":" except a drive letter's as the second character.
  bool IsValid() const;
  // "X:\..." or "X:/...": a drive letter and its root, so that the path does not depend on the current folder
  // or drive.
  bool IsAbsolute() const;

  // Creates every missing folder along the path; true when all exist afterwards.
  bool CreateDirectoryTree() const;
  // Deletes the file or the folder with all it holds, permanently and silently; true on success.
  bool Delete() const;

 private:
  CString m_path;
};

bool FilePathExists(const WCHAR* path);
bool IsValidFilePath(const WCHAR* path);
bool CreateDirectoryTree(const WCHAR* path);

// The shell's folder lookup ("SHGetFolderPathW" of "shfolder.dll", loaded for the call and freed after it).
// E_INVALIDARG for a null out text, E_FAIL when the library or its entry cannot be found; otherwise the
// lookup's result, with the out text set when it succeeded.
HRESULT GetShellFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, CString* path);
// The three-letter language abbreviation of a locale ("ENU" for 1033); empty when the system has none.
CString GetLocaleLanguageAbbreviation(LCID locale);
