// Cross-thread calls to the objects handed out through proxies (carried by the call transport).
#pragma once
#include "kpl/com/git.h"

namespace kpl::com {

// Makes sure the calling thread can serve calls from proxies.
void EnsureCallReceiver();

// The proxy factory registered for the interface, or an empty one.
ProxyFactory ProxyFactoryOf(REFIID iid);

// Runs `work` on the owning thread when it dispatches its messages and waits for it, without asking that
// thread's message filter (taking and dropping references is no call a busy thread may refuse); on the calling
// thread when it is the owner. False when the owning thread has ended (`work` did not run).
bool RunOnOwnerThread(DWORD ownerThread, const std::function<void()>& work);

// Drops a reference to an object of `ownerThread` on that thread (journaled, and nothing dropped, when that
// thread has ended).
void ReleaseOnOwnerThread(IUnknown* object, DWORD ownerThread);

}  // namespace kpl::com
