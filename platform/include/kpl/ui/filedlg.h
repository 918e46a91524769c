// File dialogs: GetOpenFileNameW, GetSaveFileNameW and CFileDialog.
//
// A file dialog is a modal dialog of the platform (the frame): a name field (edt1), a file-type list (cmb1)
// filled from the filter, and Open or Save and Cancel buttons. A custom template (OFN_ENABLETEMPLATE) becomes a
// child dialog of the frame, run by the hook procedure (OFN_ENABLEHOOK) or by the CFileDialog object; it is told
// of the dialog's events with WM_NOTIFY (CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK) and asks the frame with the
// CDM_* messages. Paths are Windows paths (a name that is not absolute lies in the initial folder, else in the
// current directory); the default extension is added to a name without one. OK checks what the flags ask
// (OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST, OFN_OVERWRITEPROMPT, with a message box), then asks the hook
// (CDN_FILEOK; a nonzero answer keeps the dialog open), then fills the structure.
//
// The UI driver chooses a file (and possibly a type first) or cancels; without a driver the dialog is
// cancelled. Each run is journaled (category "filedlg"), with the chosen path.
#pragma once
#include "kpl/ui/dialog.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLESIZING 0x00800000

// Notifications to the hook (WM_NOTIFY with an OFNOTIFYW) and the messages it sends to the frame.
#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

// Control ids of the frame.
#define chx1 0x0410
#define pshHelp 0x040E
#define stc2 0x0441
#define stc3 0x0442
#define cmb1 0x0470
#define edt1 0x0480

// CommDlgExtendedError answers.
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;          // where lpTemplateName is found
  LPCWSTR lpstrFilter;          // pairs of NUL-terminated texts, ended by an empty one
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;           // 1-based
  LPWSTR lpstrFile;             // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
typedef OPENFILENAMEW OPENFILENAME;

typedef struct _OFNOTIFYW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
} OFNOTIFYW, *LPOFNOTIFYW;

extern "C" {
// TRUE with the chosen path in the structure; FALSE when cancelled (CommDlgExtendedError 0) or on failure (the
// error code; FNERR_BUFFERTOOSMALL puts the size needed in the first two characters of lpstrFile).
KPL_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
KPL_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
KPL_API DWORD CommDlgExtendedError();
}
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW

class KPL_API CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  // `filter`: pairs separated by '|' ("Text (*.txt)|*.txt|All (*.*)|*.*||").
  explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
  // IDOK or IDCANCEL.
  INT_PTR DoModal() override;

  // While the dialog runs they ask the frame; afterwards they read the result.
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  void SetControlText(int id, LPCWSTR text);
  void HideControl(int id);
  void SetDefExt(LPCWSTR extension);

  OPENFILENAMEW m_ofn;
  BOOL m_bOpenFileDialog;

 protected:
  // TRUE keeps the dialog open (the name was refused).
  virtual BOOL OnFileNameOK();
  virtual void OnTypeChange();
  virtual void OnInitDone();
  virtual void OnFolderChange();
  virtual void OnFileNameChange();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  std::u16string m_filter;
  std::u16string m_defaultExtension;
  std::u16string m_fileBuffer;
};
