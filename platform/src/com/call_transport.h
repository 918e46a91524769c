// How a call reaches the thread that owns an object. The window layer provides the transport (a hidden
// window per thread; a call runs when that thread dispatches the message sent to it) and installs it when the
// library loads; without one no other thread can be reached and proxies answer RPC_E_DISCONNECTED.
#pragma once
#include <functional>

#include "kpl/base/types.h"

namespace kpl::com {

struct CallTransport {
  // Makes the calling thread reachable by calls from other threads (once per thread).
  void (*makeReachable)() = nullptr;
  // Runs `work` on `thread` when that thread dispatches its messages and waits for it, serving the calling
  // thread's own incoming calls meanwhile; on return `work` has run unless the thread ended first. False when
  // `thread` is not reachable (never made so, or ended).
  bool (*runOn)(DWORD thread, const std::function<void()>& work) = nullptr;
};

void SetCallTransport(const CallTransport& transport);

}  // namespace kpl::com
