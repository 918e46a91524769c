// Writes messages for the user to the host's output window, reached through the module object's view
// connector. A writer that could not reach the window still exists; its operations then only log.
#pragma once
#include "host/Module.h"
#include "kpl/atl.h"

class COutputWndWriter {
 public:
  // Reaches the output window of `module` (its IModuleProfile2 and view connector); each failure is logged.
  explicit COutputWndWriter(IUnknown* module);
  // Shares the other writer's window.
  COutputWndWriter(const COutputWndWriter& other);
  virtual ~COutputWndWriter();
  virtual COutputWndWriter& operator=(const COutputWndWriter& other);

  // Shows or hides the window.
  void Show(bool show);
  void Clear();
  // Writes the text to the window; the text is logged also without a window.
  void Write(LPCWSTR text);

  bool HasWindow() const { return m_spOutputWindow != nullptr; }

 private:
  CComPtr<IOutputWindow> m_spOutputWindow;
};
