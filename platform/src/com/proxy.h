// Cross-thread calls: the hidden call window of each thread that owns objects handed out through proxies.
#pragma once
#include "kpl/com/git.h"

namespace kpl::com {

// The platform-private message that carries a call record to the owning thread.
inline constexpr UINT WM_KPL_COMCALL = 0xC001;

// Makes sure the calling thread can serve calls from proxies (creates its call window once).
void EnsureCallWindow();

// The proxy factory registered for the interface, or an empty one.
ProxyFactory ProxyFactoryOf(REFIID iid);

}  // namespace kpl::com
