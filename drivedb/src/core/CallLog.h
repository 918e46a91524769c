// The call log and the failure rules of the server: every call of every object is recorded with its inputs,
// outputs, result and context; rules make chosen calls fail.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "drivedb/DriveDbTesting.h"

namespace drivedb {

using test::CallRecord;
using test::FaultRule;

// What a failure rule decided for a call.
struct FaultDecision {
  int rule = 0;  // 0: no rule matched
  HRESULT hr = S_OK;
  bool applySideEffect = true;
  int delayMs = 0;
  bool hold = false;
};

class FaultRules {
 public:
  int Add(const FaultRule& rule);
  void Remove(int id);
  void Clear();
  // The first rule that matches the call (counting its matches for `nth`), used up as its `times` say.
  FaultDecision Match(const CallRecord& call);

  void FailCreation(const CLSID& clsid, HRESULT hr, int times);
  // The failure of a creation of `clsid`, S_OK when none.
  HRESULT TakeCreationFailure(const CLSID& clsid);

 private:
  struct Entry {
    int id;
    FaultRule rule;
    int seen = 0;
  };
  struct CreationFailure {
    CLSID clsid;
    HRESULT hr;
    int times;
  };
  std::vector<Entry> rules_;
  std::vector<CreationFailure> creations_;
  int nextId_ = 1;
};

class CallLog {
 public:
  void Append(CallRecord record);
  std::vector<CallRecord> Calls(std::string_view operation) const;
  // Of the calls begun after call `after`: a record is logged when its call ends, so the log is in the order the
  // calls ended, not begun; each record's mark (the latest number handed out when it was logged) never falls,
  // and every call begun after `after` is logged with a mark above it.
  std::vector<CallRecord> CallsAfter(uint64_t after, std::string_view operation) const;
  void Clear();
  uint64_t NextSequence() { return ++sequence_; }
  uint64_t LastSequence() const { return sequence_; }

 private:
  std::deque<CallRecord> records_;
  std::deque<uint64_t> marks_;  // beside records_: the latest sequence number when each was logged
  uint64_t sequence_ = 0;
};

}  // namespace drivedb
