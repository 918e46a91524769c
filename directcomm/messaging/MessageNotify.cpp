// Completion callbacks on a request's wait object.
#include "cip/Output.h"
#include "kpl/base/errors.h"
#include "messaging/MsgHandle.h"

HRESULT AddMessageNotifyCallback(MessageEvent* waitObject, TzMessageNotifyCallback callback, void* userData,
                                 DWORD threadFlag) {
  (void)waitObject;
  (void)callback;
  (void)userData;
  (void)threadFlag;
  // The callback list lives in the notify entry of the wait object, which the message notify registry keeps;
  // until that registry is there no entry can be made.
  as_OutputLine("ERROR: AddMessageNotifyCallback() - the message notify registry is not available");
  return E_FAIL;
}
