// The application object of a deliverable (CWinApp) and its registry profile.
//
// A deliverable defines one global application object. Its constructor records it in the deliverable's
// module state; the module stub's DllMain names it and runs InitInstance when the deliverable is attached,
// and ExitInstance before it is unloaded.
//
// Profile: after SetRegistryKey(K) the values live in HKEY_CURRENT_USER\Software\K\<profile name>\<section>,
// the profile name being the application name. Without a registry key the profile calls read the defaults
// and write nothing (there is no INI-file profile).
#pragma once
#include <vector>

#include "kpl/text/cstring.h"
#include "kpl/ui/automation.h"
#include "kpl/ui/help.h"
#include "kpl/ui/module_state.h"
#include "kpl/ui/msgmap.h"
#include "kpl/ui/object.h"

class CWnd;  // kpl/ui/wnd.h
class CWinThread;
class COleMessageFilter;  // kpl/com/msgfilter.h

// The base of classes that take commands: its message map (kpl/ui/msgmap.h) ties commands, notifications and,
// for windows, window messages to member functions; its automation part (dispatch and interface maps,
// reference counts) is in kpl/ui/automation.h.
class KPL_API CCmdTarget : public CObject, public kpl::ui::CmdTargetAutomation {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  // Offers a command (code CN_COMMAND or a control notification), an update pass (CN_UPDATE_COMMAND_UI, extra
  // the CCmdUI) or a notification (MAKELONG(code, WM_NOTIFY), extra an AFX_NOTIFY) to the message map chain:
  // TRUE when a handler took it. With `handlerInfo` it only tells whether a handler exists (and which).
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- threads of the class library ---------------------------------------------------------------------------
//
// A CWinThread is the object of one thread. A worker thread (AfxBeginThread with a function) runs the function
// and ends with its result. A user-interface thread (AfxBeginThread with a run-time class of a CWinThread
// subclass, or CreateThread of such an object) runs InitInstance: FALSE runs ExitInstance and ends the thread
// with its answer; TRUE runs Run, the message loop (PumpMessage, PreTranslateMessage, OnIdle), until WM_QUIT,
// then ExitInstance. Either way, with m_bAutoDelete (the default) the object deletes itself (Delete) when its
// thread ends, closing m_hThread. The thread runs in the module state of the code that started it, and its
// windows' messages, modal loops and message boxes are its own (a box it shows with an owner on another thread
// disables that owner meanwhile, and the UI driver answers it on this thread). Priorities are recorded hints.
//
// m_pMessageFilter is the thread's message filter object slot (AfxOleGetMessageFilter,
// kpl::com::SetThreadMessageFilterObject): read or set on the object's own thread it is that thread's slot
// (for the application object: the slot of whichever thread reads it); set before the thread runs, it is given
// to the thread's slot when it starts.
typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID parameter);

class KPL_API CThreadMessageFilterSlot {
 public:
  explicit CThreadMessageFilterSlot(CWinThread* owner) : owner_(owner) {}
  CThreadMessageFilterSlot(const CThreadMessageFilterSlot&) = delete;
  CThreadMessageFilterSlot& operator=(const CThreadMessageFilterSlot&) = delete;
  operator COleMessageFilter*() const;  // NOLINT: implicit, it stands for a pointer member
  COleMessageFilter* operator->() const { return *this; }
  CThreadMessageFilterSlot& operator=(COleMessageFilter* filter);

 private:
  friend class CWinThread;
  CWinThread* owner_;
  COleMessageFilter* pending_ = nullptr;  // what the slot holds while it is not the calling thread's
};

class KPL_API CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  // A worker thread's object: `proc` runs on the thread with `parameter`.
  CWinThread(AFX_THREADPROC proc, LPVOID parameter);
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread (CREATE_SUSPENDED: it waits for ResumeThread before its own code runs) and returns once
  // the thread has its message queue, so that PostThreadMessage reaches it at once; FALSE when it cannot
  // start.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  operator HANDLE() const { return m_hThread; }  // NOLINT: implicit, as in the class library
  int GetThreadPriority();
  BOOL SetThreadPriority(int priority);
  DWORD ResumeThread();
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Overridables of user-interface threads. The base InitInstance answers FALSE; ExitInstance answers the
  // WM_QUIT code (0 when the loop never ran).
  virtual BOOL InitInstance();
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  virtual int ExitInstance();
  // Deletes the object when m_bAutoDelete.
  virtual void Delete();
  // The thread's active or main window, else the application's main window.
  virtual CWnd* GetMainWnd();

  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  CThreadMessageFilterSlot m_pMessageFilter{this};
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
  MSG m_msgCur{};

  DECLARE_MESSAGE_MAP()

 private:
  static DWORD __stdcall ThreadEntry(LPVOID self);
  AFX_MODULE_STATE* m_pCreatorModuleState = nullptr;
  HANDLE m_hStarted = nullptr;    // set by the thread once its queue exists
  HANDLE m_hStartGate = nullptr;  // a thread made suspended waits for it (ResumeThread sets it)
};

// Starts a worker thread running `proc`, or a user-interface thread of `threadClass` (a CWinThread subclass
// with DECLARE_DYNCREATE); the thread object, or null when it cannot be made or started.
KPL_API CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = 0, UINT stackSize = 0,
                                   DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
KPL_API CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = 0, UINT stackSize = 0,
                                   DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// The calling thread's object (a thread started through a CWinThread), else the current module's application
// object (null when it has none).
KPL_API CWinThread* AfxGetThread();

namespace kpl::ui {
// Completes an application object for its module (the module stub calls it before InitInstance): the
// instance handle, and the name, file title and help path that construction left open, from the module's
// file.
KPL_API void PrepareApp(CWinApp* app, HINSTANCE instance);
// The ids of the threads started through a CWinThread under that module state whose code has not ended yet
// (the module stub reports them as errors when its module unloads).
KPL_API std::vector<DWORD> RunningThreadsOf(const AFX_MODULE_STATE* state);
}  // namespace kpl::ui

enum AFX_HELP_TYPE { afxWinHelp = 0, afxHTMLHelp = 1 };

class KPL_API CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // `appName` null: the application is named by its module's file title when the module is attached.
  // `moduleState` is the state of the deliverable that constructs the object; leave it to the default.
  explicit CWinApp(LPCWSTR appName = nullptr, AFX_MODULE_STATE* moduleState = AfxGetStaticModuleState());
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Run when the module is attached; FALSE fails its load. The base answers TRUE.
  BOOL InitInstance() override;
  // Run before the module is unloaded; the answer is the module's exit code. The base answers 0.
  int ExitInstance() override;

  // Help type HTML Help (the default help file then ends in ".chm").
  void EnableHtmlHelp();
  // Places the profile under HKEY_CURRENT_USER\Software\<registryKey>\<application name>.
  void SetRegistryKey(LPCWSTR registryKey);

  // A number from the profile: a REG_DWORD, or a REG_SZ that holds a decimal number (with an optional sign);
  // `defaultValue` when the value is missing, of another type or not a number.
  UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue);
  // Writes a REG_DWORD, creating the keys on the way; FALSE when that fails or there is no registry key.
  BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
  // A REG_SZ (or REG_EXPAND_SZ, not expanded) from the profile; the default (empty for null) otherwise.
  CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
  // Writes a REG_SZ; a null value deletes the entry, a null entry deletes the whole section.
  BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
  // The profile's key (created when missing), for the caller to close; null without a registry key.
  HKEY GetAppRegistryKey();
  // A section's key (created when missing), for the caller to close; null on failure.
  HKEY GetSectionKey(LPCWSTR section);

  // Texts owned by the application object, allocated with malloc (a caller that replaces one frees the old
  // text with free and stores a malloc'd copy).
  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_pszExeName = nullptr;       // the module's file title
  LPCWSTR m_pszHelpFilePath = nullptr;  // the module's path with the help extension, set at attachment
  LPCWSTR m_pszRegistryKey = nullptr;
  LPCWSTR m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  AFX_HELP_TYPE m_eHelpType = afxWinHelp;

  // Help (kpl/ui/help.h). OnHelp, the ID_HELP handler a derived application maps, asks the window whose
  // command reached the application (else the active window) for its help context with WM_COMMANDHELP;
  // WinHelpInternal opens a context with HtmlHelp or WinHelp by the help type. HtmlHelp shows the framework's
  // message when the help cannot be opened.
  afx_msg void OnHelp();
  virtual void WinHelpInternal(DWORD_PTR data, UINT command = 0x0001);
  virtual void WinHelp(DWORD_PTR data, UINT command = 0x0001);
  virtual void HtmlHelp(DWORD_PTR data, UINT command = 0x000F);
  // The message box of AfxMessageBox (kpl/ui/msgbox.h).
  virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT promptId);
  // The wait-cursor count (kpl/ui/input.h).
  virtual void DoWaitCursor(int delta);

  DECLARE_MESSAGE_MAP()

 private:
  friend void kpl::ui::PrepareApp(CWinApp* app, HINSTANCE instance);
  AFX_MODULE_STATE* m_pModuleState;
};


// A no-op: hosting controls needs nothing more here.
inline void AfxEnableControlContainer() {}
