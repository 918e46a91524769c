// The drive page's one way to the two comparison engines: the page-driven comparison's container and the
// worker's five window messages, and the comparison thread that asks through modal dialogs. The plug-in uses
// the engines themselves; the tests' own build of the plug-in lets a test install engines of its own.
#pragma once
#include <memory>

#include "kpl/afx.h"
#include "worker/CorrelationPageSite.h"

namespace drivepage {

class IComparisonThreadRun;

// A container the page shows in place of its panes while a page-driven comparison runs. Deleting it closes
// its run: every later message of that run is ignored and a worker waiting for an answer goes on.
class IComparisonContainer {
 public:
  virtual ~IComparisonContainer() = default;
  // The container's window, a child of the page.
  virtual CWnd* Window() = 0;
  // Starts the run's worker for the drive at `path` (empty: the worker finds the drive itself).
  virtual BOOL StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& path) = 0;
  // Stops the run with a reason when a port module is not ready.
  virtual void CheckModuleStatus() = 0;
  virtual void ShowConnectStatusText(const CString& text) = 0;
  // The run's state (0 running, 1 stopped with a reason, 2 cancelled, 3 stopped by module status, 4 closing).
  virtual int StatusState() = 0;
  // Whether the run's worker thread works.
  virtual BOOL WorkerRunning() = 0;
  // The end of the last worker this container started (it outlives the container), or null.
  virtual std::shared_ptr<IComparisonThreadRun> WorkerRun() = 0;
};

// What the page does after one of the worker's messages.
struct ComparisonMessageOutcome {
  LRESULT result = 0;
  bool startWorker = false;  // WM_CORRELATION_START of the current run: start a new worker for `path`
  CString path;
  bool finished = false;     // WM_CORRELATION_FINISHED of the current run: archive, then close the container
};

// A started comparison thread as its starter keeps it: never the thread's object (it deletes itself), only
// its id, the stop request and the end it signals.
class IComparisonThreadRun {
 public:
  virtual ~IComparisonThreadRun() = default;
  virtual DWORD ThreadId() const = 0;
  // The thread stops at its next phase boundary or before its next dialog.
  virtual void RequestStop() = 0;
  // Signalled once the thread has ended; owned by the run.
  virtual HANDLE EndEvent() const = 0;
};

// The arguments the comparison thread is started with.
struct ComparisonThreadStart {
  CWnd* page = nullptr;
  BOOL online = FALSE;
  DWORD schemaManagerCookie = 0;
  DWORD driveModuleCookie = 0;
  int mode = 0;
  int port = -1;
  // Whether the module's format keeps no configuration of its safety card's port: the uploads then leave the
  // card's port out.
  bool cardPortKeepsNothing = false;
};

class IComparisonEngines {
 public:
  virtual ~IComparisonEngines() = default;
  // A new container for the page, its window created from its template as the page's child (not yet shown);
  // null when it cannot be made.
  virtual std::unique_ptr<IComparisonContainer> CreateContainer(ICorrelationPageSite& page) = 0;
  // One of the worker's five messages (WM_CORRELATION_ENDED to WM_CORRELATION_QUESTION) for the page whose
  // current container is `container` (null when none): frees what the message hands over in every case and
  // acts only on messages of the current run that is not closing.
  virtual ComparisonMessageOutcome HandleMessage(IComparisonContainer* container, UINT message, WPARAM wparam,
                                                 LPARAM lparam) = 0;
  // The page's window is being destroyed: what the worker's messages still hand over to it is freed.
  virtual void DropMessagesFor(HWND page) = 0;
  // Starts the comparison thread at above-normal priority; null when it could not be started.
  virtual std::shared_ptr<IComparisonThreadRun> StartComparisonThread(const ComparisonThreadStart& start) = 0;
};

// The engines the page uses: those a test installed, else the plug-in's own.
IComparisonEngines& ComparisonEngines();

// Installs the engines a test gives (null: the plug-in's own again); the caller keeps them alive while pages
// use them. Only the tests' own build of the plug-in exports a way to reach it.
void InstallComparisonEngines(IComparisonEngines* engines);

}  // namespace drivepage
