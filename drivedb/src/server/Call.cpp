/*
 * Carries one server call from lock to log. The constructor takes the server lock, fills the
 * record and decides whether the call may run; Finish settles the result and appends the record.
 * The lock stays with the object until destruction, apart from a delay or hold.
 */
#include "server/Call.h"

#include "core/Text.h"

namespace drivedb {

Arg::Arg(const OLECHAR* text16) {
  // The length comes from the BSTR prefix, so a plain wide string must not be passed here.
  if (text16 != nullptr) text = Utf8(std::u16string_view(text16, SysStringLen(const_cast<BSTR>(text16))));
}

Arg::Arg(const std::u16string& text16) : text(Utf8(text16)) {}

Call::Call(ObjectState& object, const char* operation, std::initializer_list<Arg> inputs)
    : lock_(Server::Instance().Lock()) {
  Server& server = Server::Instance();
  record_.sequence = server.log().NextSequence();
  record_.timeMs = static_cast<int64_t>(GetTickCount64());
  record_.thread = GetCurrentThreadId();
  record_.objectClass = object.objectClass;
  record_.objectId = object.id;
  record_.operation = operation;
  for (const Arg& input : inputs) record_.inputs.push_back(input.text);
  record_.bracketDepth = server.BracketDepth();
  record_.suppressErrors = server.model().suppressErrors;
  record_.assumeDefault = server.model().assumeDefault;
  if (object.generation != server.generation()) {
    record_.hr = RPC_E_DISCONNECTED;
    blocked_ = true;
  } else if (server.refuseForeignThreads() && record_.thread != object.creatorThread) {
    record_.hr = RPC_E_WRONG_THREAD;
    blocked_ = true;
  } else {
    // Matching comes after the record's inputs and context are filled, and only for calls that
    // passed both checks above.
    fault_ = server.faults().Match(record_);
    // A delayed or held call lets other threads use the server meanwhile.
    if (fault_.delayMs > 0) {
      lock_.unlock();
      Sleep(static_cast<DWORD>(fault_.delayMs));
      lock_.lock();
    }
    if (fault_.hold) server.WaitWhileHeld(lock_);
    if (fault_.rule != 0) {
      record_.injectedRule = fault_.rule;
      if (!fault_.applySideEffect) {
        record_.hr = fault_.hr;
        blocked_ = true;
      }
    }
  }
  if (blocked_) record_.sideEffectApplied = false;
}

Call::~Call() {
  // A blocked call returns without Finish, so it is logged here, still under the lock.
  if (!finished_) Server::Instance().log().Append(std::move(record_));
}

HRESULT Call::Finish(HRESULT hr, std::initializer_list<Arg> outputs) {
  return Finish(hr, std::vector<Arg>(outputs));
}

HRESULT Call::Finish(HRESULT hr, const std::vector<Arg>& outputs) {
  if (SUCCEEDED(hr))
    for (const Arg& output : outputs) record_.outputs.push_back(output.text);
  // If the method gives S_OK and the rule E_FAIL, outputs are logged but E_FAIL is returned; a
  // rule with S_OK keeps the method's result.
  record_.hr = fault_.rule != 0 && fault_.hr != S_OK ? fault_.hr : hr;
  const HRESULT result = record_.hr;
  finished_ = true;
  Server::Instance().log().Append(std::move(record_));
  return result;
}

HRESULT Call::NotImplemented() {
  kpl::Journal("drivedb", record_.operation, u"not implemented");
  return Finish(E_NOTIMPL);
}

}  // namespace drivedb
