// The call log and the failure rules of the server: every call of every object is recorded with its inputs,
// outputs, result and context; rules make chosen calls fail.
#pragma once
#include <deque>
#include <map>
#include <optional>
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

// Every call the server answers is kept for tests (and drivehost's comparison) to read back, some sixty for each
// drive of a project opened: each is held packed (its object class and operation by number in one table of the
// names, its inputs and outputs in one text, one allocation) and made a CallRecord again when read. Held as
// CallRecords, with an allocation for nearly every name and argument, they were a fifth of the memory a drive
// module of an open project took.
class CallLog {
 public:
  void Append(const CallRecord& record);
  std::vector<CallRecord> Calls(std::string_view operation) const;
  // Of the calls begun after call `after`: a record is logged when its call ends, so the log is in the order the
  // calls ended, not begun; each record's mark (the latest number handed out when it was logged) never falls,
  // and every call begun after `after` is logged with a mark above it.
  std::vector<CallRecord> CallsAfter(uint64_t after, std::string_view operation) const;
  void Clear();
  uint64_t NextSequence() { return ++sequence_; }
  uint64_t LastSequence() const { return sequence_; }

 private:
  struct Packed {
    uint64_t sequence;
    uint64_t mark;  // the latest sequence number when it was logged
    int64_t timeMs;
    DWORD thread;
    uint32_t objectId;
    HRESULT hr;
    int injectedRule;
    int bracketDepth;
    LONG suppressErrors;
    LONG assumeDefault;
    uint32_t objectClass;  // index into names_
    uint32_t operation;    // index into names_
    uint32_t inputCount;
    bool sideEffectApplied;
    std::string arguments;  // the inputs, then the outputs: each its length (LEB128) and its bytes
  };
  uint32_t NameNumber(const std::string& name);
  // The number of `name` when the log has one, else none matches.
  std::optional<uint32_t> FindName(std::string_view name) const;
  CallRecord Unpack(const Packed& packed) const;

  std::deque<Packed> records_;
  std::vector<std::string> names_;
  std::map<std::string, uint32_t, std::less<>> nameNumbers_;
  uint64_t sequence_ = 0;
};

}  // namespace drivedb
