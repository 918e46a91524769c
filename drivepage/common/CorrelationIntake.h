// What travels with the page-driven comparison's window messages. A message carries tokens, never addresses:
// the worker may end (and release its status) before the page handles a message, and the page may be destroyed
// with messages still queued. A process-wide table keeps, by token,
//  - the live statuses: a status registers itself when made and leaves when destroyed; the receiver of a
//    message takes a reference through the table, so a status already gone is simply not found;
//  - the parcels (request records, path holders) that a message hands over: the poster deposits one, the
//    receiver withdraws it and owns it from then on; the parcels of a window that is destroyed are dropped
//    with it.
// An unknown token is ignored and traced.
#pragma once
#include <cstdint>
#include <memory>

#include "kpl/win32.h"

namespace correlation_intake {

using Token = std::uintptr_t;
inline constexpr Token kNoToken = 0;

// ---- statuses. `tryAddRef` adds a reference unless the object's count already reached 0 (it is being
// destroyed); it is called under the table's lock, which the object's unregistering also takes, so the object
// is never freed while the call runs.
using TryAddRefFn = bool (*)(void* object);
Token RegisterStatus(void* object, TryAddRefFn tryAddRef);
void UnregisterStatus(Token token);
// The status with one more reference, or null when the token names no live status (traced).
void* AcquireStatus(Token token);

// ---- parcels, each deposited for the window that the message goes to.
Token Deposit(HWND receiver, std::shared_ptr<void> parcel);
// The parcel, now the caller's; null when the token is unknown or already withdrawn (traced).
std::shared_ptr<void> Withdraw(Token token);
// Forgets a parcel that its poster no longer offers (a message that could not be posted, a question whose
// wait is over); nothing happens when the receiver took it already.
void Cancel(Token token);
// Drops every parcel still waiting for `receiver` (the window is being destroyed); returns how many.
int DropParcelsFor(HWND receiver);
// Parcels waiting in the table (all windows).
int PendingParcels();

template <class T>
std::shared_ptr<T> WithdrawAs(Token token) {
  return std::static_pointer_cast<T>(Withdraw(token));
}

}  // namespace correlation_intake
