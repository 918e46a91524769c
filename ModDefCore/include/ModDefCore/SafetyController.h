// Answers the director's safety gate: whether a module's safety configuration is secured, so that its
// definition must not change. One controller serves the whole plug-in.
#pragma once
#include "kpl/com.h"

class CSafetyController {
 public:
  // The plug-in's controller, made on first use and kept until the plug-in unloads.
  static CSafetyController& GetInstance();

  virtual ~CSafetyController() = default;
  CSafetyController(const CSafetyController&) = delete;
  CSafetyController& operator=(const CSafetyController&) = delete;

  // Secured when the module has safety enabled and its safety configuration is not editable. A module without
  // the safety interfaces is not secured. A failed question is returned; `secured` is then TRUE only when the
  // enabled state had already been read as TRUE.
  HRESULT GetSafetySecuredState(IUnknown* module, BOOL* secured);
  // The controller's safety lock and signature. Without the safety interface both are FALSE; an answer that
  // cannot be read leaves its value TRUE. The result is that of the signature question.
  HRESULT GetControllerSafetyLockState(IUnknown* module, BOOL* locked, BOOL* isSigned);

 private:
  CSafetyController() = default;
};
