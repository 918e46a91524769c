/*
 * Finds the host's output window once, in the constructor, through a chain of COM queries from
 * module to profile to view connector to window, and holds the interface for the object's life. A
 * break in the chain leaves the pointer null. Show and Clear then return at once, while Write
 * still logs its text.
 */
#include "model/OutputWndWriter.h"

#include "kpl/kpllog.h"
#include "kpl/text/cstring.h"

namespace {

void Log(int level, LPCWSTR message, LPCWSTR function, int line) {
  KplLog(level, message, u"OutputWndWriter", function, line);
}

}  // namespace

COutputWndWriter::COutputWndWriter(IUnknown* module) {
  constexpr char16_t kFunction[] = u"COutputWndWriter::COutputWndWriter";
  if (module == nullptr) {
    Log(0, u"Invalid parameter.", kFunction, __LINE__);
    return;
  }
  CComPtr<IModuleProfile2> profile;
  if (FAILED(module->QueryInterface(IID_IModuleProfile2, reinterpret_cast<void**>(&profile))) || profile == nullptr) {
    Log(0, u"Failed to get IModuleProfile2.", kFunction, __LINE__);
    return;
  }
  CComPtr<IUnknown> connector;
  if (FAILED(profile->get_ViewConnector(&connector)) || connector == nullptr) {
    // Logged at level 2, unlike the other failures at level 0: the writer carries on without a
    // window.
    Log(2, u"COutputWndWriter cannot access host view connector.  Output window functionality neutered.", kFunction,
        __LINE__);
    return;
  }
  if (FAILED(connector->QueryInterface(IID_IOutputWindow, reinterpret_cast<void**>(&m_spOutputWindow))))
    Log(0, u"Failed to get IOutputWindow.", kFunction, __LINE__);
}

COutputWndWriter::COutputWndWriter(const COutputWndWriter& other) : m_spOutputWindow(other.m_spOutputWindow) {}

COutputWndWriter::~COutputWndWriter() = default;

COutputWndWriter& COutputWndWriter::operator=(const COutputWndWriter& other) {
  // Writers that already share one window skip the assignment, as does self-assignment.
  if (this != &other && m_spOutputWindow.p != other.m_spOutputWindow.p) m_spOutputWindow = other.m_spOutputWindow;
  return *this;
}

void COutputWndWriter::Show(bool show) {
  if (m_spOutputWindow == nullptr) return;
  Log(2, show ? u"Showing the output window." : u"Hiding the output window.", u"COutputWndWriter::Show", __LINE__);
  m_spOutputWindow->Show(show ? VARIANT_TRUE : VARIANT_FALSE);
}

void COutputWndWriter::Clear() {
  if (m_spOutputWindow == nullptr) return;
  Log(2, u"Clearing the output window.", u"COutputWndWriter::Clear", __LINE__);
  m_spOutputWindow->Clear();
}

void COutputWndWriter::Write(LPCWSTR text) {
  if (m_spOutputWindow != nullptr) {
    // Write needs a BSTR, which the wrapper frees at the end of the block. Null text is written as
    // an empty string.
    CComBSTR copy(text != nullptr ? text : u"");
    m_spOutputWindow->Write(copy);
  }
  CString message;
  message.Format("Writing to output window:  %s", text != nullptr ? text : u"");
  Log(2, message, u"COutputWndWriter::Write", __LINE__);
}
