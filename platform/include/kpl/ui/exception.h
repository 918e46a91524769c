// Exceptions of the class library. They are thrown as pointers and stay inside a deliverable: the catcher
// calls Delete() on what it caught.
#pragma once
#include "kpl/ui/object.h"

class KPL_API CException : public CObject {
  DECLARE_DYNAMIC(CException)

 public:
  // An exception made with `autoDelete` FALSE is a shared object that Delete() leaves alone.
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  // Frees the exception when it was allocated for the throw.
  void Delete();
  // A description of the error; FALSE when there is none (the buffer then holds an empty text).
  virtual BOOL GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext = nullptr) const;

 protected:
  BOOL m_bAutoDelete;
};

class KPL_API CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)

 public:
  explicit CMemoryException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
  BOOL GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
};

// Throws the process's one CMemoryException (no memory is needed to report that memory ran out).
[[noreturn]] KPL_API void AfxThrowMemoryException();
