// Brackets calls into outside servers that may take seconds: while the outermost bracket is open, the calling
// thread's OLE message filter is busy (incoming calls get its busy reply) and its not-responding dialog is off.
#pragma once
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
