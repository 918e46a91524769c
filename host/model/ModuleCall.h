// The head every module method begins with: the log record, injected failures, a closed module. The _OUT forms
// belong to methods whose out values a scripted answer may give (the out parameters in their order).
#pragma once
#include "CallLog.h"

#define MODULE_CALL(iface, method, args)                    \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Failed()) return call.Result();                  \
  if (m_closed) return call.Return(RPC_E_DISCONNECTED)

#define MODULE_CALL_OUT(iface, method, args, ...)           \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Scripted()) return call.Answer({__VA_ARGS__});   \
  if (call.Failed()) return call.Result();                  \
  if (m_closed) return call.Return(RPC_E_DISCONNECTED)

#define DEPENDENT_CALL(iface, method, args)                 \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Failed()) return call.Result();                  \
  if (m_module == nullptr) return call.Return(RPC_E_DISCONNECTED)

#define DEPENDENT_CALL_OUT(iface, method, args, ...)        \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Scripted()) return call.Answer({__VA_ARGS__});   \
  if (call.Failed()) return call.Result();                  \
  if (m_module == nullptr) return call.Return(RPC_E_DISCONNECTED)
