// The head every module method begins with: the log record, injected failures, a closed module.
#pragma once
#include "CallLog.h"

#define MODULE_CALL(iface, method, args)                    \
  HostCall call(Describe(), iface, method, args);           \
  if (call.Failed()) return call.Result();                  \
  if (m_closed) return call.Return(RPC_E_DISCONNECTED)

#define DEPENDENT_CALL(iface, method, args)                 \
  HostCall call(Describe(), iface, method, args);           \
  if (call.Failed()) return call.Result();                  \
  if (m_module == nullptr) return call.Return(RPC_E_DISCONNECTED)
