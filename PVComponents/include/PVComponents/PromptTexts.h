// Prompts: the host's user messages by id (text, help file, help context), read from the host's prompt server,
// optionally with inserts, and passed back to the host in the same three-part form.
#pragma once
#include "host/PromptServer.h"
#include "kpl/afx.h"
#include "kpl/com.h"

// One prompt.
class CPromptInfo {
 public:
  CPromptInfo() = default;
  CPromptInfo(const CPromptInfo& other) = default;
  CPromptInfo(LPCWSTR text, LPCWSTR helpFile, int helpContext);
  virtual ~CPromptInfo() = default;
  CPromptInfo& operator=(const CPromptInfo& other) = default;

  // Equal texts (case-sensitive) and help contexts.
  bool operator==(const CPromptInfo& other) const;
  bool operator!=(const CPromptInfo& other) const { return !(*this == other); }

  void SetText(LPCWSTR text) { m_strText = text; }
  void SetHelpFile(LPCWSTR helpFile) { m_strHelpFile = helpFile; }
  void SetHelpContext(int helpContext) { m_nHelpContext = helpContext; }
  // Empty texts, help context 0.
  void Clear();

  CString m_strText;
  CString m_strHelpFile;
  int m_nHelpContext = 0;
};

// The host's prompt server, bound by CreateInstance.
class CPromptServerWrapper {
 public:
  CPromptServerWrapper() = default;
  virtual ~CPromptServerWrapper() = default;
  CPromptServerWrapper(const CPromptServerWrapper&) = delete;
  CPromptServerWrapper& operator=(const CPromptServerWrapper&) = delete;

  // Creates and runs the server and sets its locale: `locale`, else the deliverable's resource locale (when the
  // deliverable is attached), else 1033. The HRESULT of creation; the wrapper then holds nothing.
  HRESULT CreateInstance(REFCLSID clsid, const LCID* locale = nullptr);
  // E_INVALIDARG for a null record, E_UNEXPECTED when no server is bound (the record untouched); otherwise the
  // record is cleared, filled when the server succeeds, and the server's HRESULT returned.
  HRESULT GetPrompt(int id, CPromptInfo* info);
  // The prompt's text and help; an empty text and help file when there is no server or it fails.
  CString GetPromptText(int id, CString& helpFile, int& helpContext);

 private:
  CComPtr<IPromptServer> m_spPromptServer;
};

// A prompt of the host's prompt server {22C3FA58-D621-4879-ADE8-47C4A39524A7} in the default locale:
// E_INVALIDARG for a null record (nothing created), else the first failure or the server's result.
HRESULT LoadPromptInfo(int id, CPromptInfo* info);
// The same, with "%1" (.. "%3") in the text replaced by the inserts (a null insert counts as empty).
HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, CPromptInfo* info);
HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, LPCWSTR insert2, CPromptInfo* info);
HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, LPCWSTR insert2, LPCWSTR insert3, CPromptInfo* info);
// "<prefix>:  <text>" when both the record and the prefix are given.
void PrefixPromptText(CPromptInfo* info, LPCWSTR prefix);
// The host's own error codes 0x80040200 to 0x8004022B.
bool IsHostErrorCode(HRESULT hr);
