// Brackets calls into outside servers that may take seconds: while the outermost bracket is open, the calling
// thread's OLE message filter is busy (incoming calls get its busy reply) and its not-responding dialog is off.
#pragma once
#include <utility>

#include "kpl/com/msgfilter.h"

class CLongCOMOperation {
 public:
  CLongCOMOperation();
  // Opens a bracket; only the outermost one acts. A thread without a filter object gets one for the bracket.
  void Begin();
  // Closes a bracket; an End without a Begin does nothing.
  void End();

 protected:
  COleMessageFilter* m_pMessageFilter;  // the filter of the thread that opened the outermost bracket
  int m_bCreatedFilter;                 // 1 when the outermost Begin made and registered that filter
  int m_nNesting;                       // open brackets, never below 0
};

// One bracket for one scope: Begins when made and Ends on every way out of the scope, a return or an exception
// alike. Without an operation (null) it brackets nothing, for callers whose owner may have no bracket to lend.
class LongCOMOperationScope {
 public:
  explicit LongCOMOperationScope(CLongCOMOperation* operation) : m_pOperation(operation) {
    if (m_pOperation != nullptr) m_pOperation->Begin();
  }
  explicit LongCOMOperationScope(CLongCOMOperation& operation) : LongCOMOperationScope(&operation) {}
  ~LongCOMOperationScope() {
    if (m_pOperation != nullptr) m_pOperation->End();
  }
  LongCOMOperationScope(const LongCOMOperationScope&) = delete;
  LongCOMOperationScope& operator=(const LongCOMOperationScope&) = delete;

 private:
  CLongCOMOperation* m_pOperation;
};

// Runs `call` inside a bracket of `operation` (none when null) and gives back what it returns.
template <class Call>
decltype(auto) InLongCOMOperation(CLongCOMOperation* operation, Call&& call) {
  LongCOMOperationScope scope(operation);
  return std::forward<Call>(call)();
}
