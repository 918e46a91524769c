// One call of a server object: takes the server lock, applies the failure rules and the server-lost and thread
// checks, and records the call (inputs, outputs, result, context) when it ends.
//
//   STDMETHODIMP CSchemaManager::GetDeviceAttribute(LONG si, LONG id, LONG* value) {
//     DDB_CALL(si, id);
//     ...
//     return call.Finish(hr, {*value});
//   }
#pragma once
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "kpl/com.h"
#include "server/Server.h"

namespace drivedb {

// One logged argument as text.
struct Arg {
  std::string text;
  Arg(LONG value) : text(std::to_string(value)) {}             // NOLINT: implicit by design
  Arg(ULONG value) : text(std::to_string(value)) {}            // NOLINT
  Arg(intptr_t value) : text(std::to_string(value)) {}         // NOLINT
  Arg(const OLECHAR* text16);                                   // NOLINT: a BSTR, null = ""
  Arg(const std::u16string& text16);                            // NOLINT
  Arg(const char* literal) : text(literal) {}                   // NOLINT
  Arg(const void* pointer) : text(pointer != nullptr ? "<pointer>" : "<null>") {}  // NOLINT
  static Arg Redacted() { return Arg("<redacted>"); }
};

class Call {
 public:
  Call(ObjectState& object, const char* operation, std::initializer_list<Arg> inputs);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // True when the call is answered without running: an injected failure, a lost server, a foreign thread.
  bool Blocked() const { return blocked_; }
  HRESULT Result() const { return record_.hr; }
  // Ends a call that ran: records its outputs (on success) and its result, which an injected failure with
  // side effect replaces. Answers the result to return.
  HRESULT Finish(HRESULT hr, std::initializer_list<Arg> outputs = {});
  HRESULT Finish(HRESULT hr, const std::vector<Arg>& outputs);
  // Ends a call the stand-in does not carry out: E_NOTIMPL, journaled.
  HRESULT NotImplemented();

  Model& model() { return Server::Instance().model(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  CallRecord record_;
  FaultDecision fault_;
  bool blocked_ = false;
  bool finished_ = false;
};

// Marks an out-pointer argument of a logged call: the log records where the answer goes, not a value.
inline const void* Out(const void* pointer) { return pointer; }

}  // namespace drivedb

// Opens the call of the enclosing method, named after it; returns at once when the call is blocked.
#define DDB_CALL(...)                                           \
  ::drivedb::Call call(*this, __func__, {__VA_ARGS__});         \
  if (call.Blocked()) return call.Result()
