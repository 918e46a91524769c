// The call log's calls begun after a mark: a call is logged when it ends, so nested and overlapping calls are
// logged in another order than they began; what CallsAfter finds must be what a walk of the whole log finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CallLog.h"

namespace {

using drivedb::CallLog;
using drivedb::CallRecord;

// The sequences of `calls`, in their order.
std::vector<uint64_t> Sequences(const std::vector<CallRecord>& calls) {
  std::vector<uint64_t> sequences;
  for (const CallRecord& call : calls) sequences.push_back(call.sequence);
  return sequences;
}

TEST(CallLogTest, TheCallsBegunAfterAMarkAreThoseAWalkOfTheWholeLogFinds) {
  CallLog log;
  // Each step either begins a call (its number handed out) or ends the call begun at the given step.
  struct Step {
    const char* operation;  // nullptr: ends a call
    int ends = -1;          // the step that began the call ended here
  };
  const Step steps[] = {
      {"Open"},  {nullptr, 0},                                        // call 1 begins and ends
      {"Outer"}, {"Inner"}, {nullptr, 3}, {"Inner"}, {nullptr, 5},  // calls 3 and 4 nested in call 2
      {"Other"},                                                     // call 5, of another thread, ends last
      {nullptr, 2}, {"Open"}, {nullptr, 9}, {nullptr, 7},
  };
  std::vector<CallRecord> begun(std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].operation != nullptr) {
      begun[i].operation = steps[i].operation;
      begun[i].sequence = log.NextSequence();
    } else {
      log.Append(begun[static_cast<size_t>(steps[i].ends)]);
    }
  }
  ASSERT_EQ(log.LastSequence(), 6u);
  const std::vector<CallRecord> all = log.Calls({});
  ASSERT_EQ(Sequences(all), (std::vector<uint64_t>{1, 3, 4, 2, 6, 5}));
  for (uint64_t after = 0; after <= log.LastSequence(); ++after)
    for (const char* operation : {"", "Open", "Inner", "Other", "Missing"}) {
      SCOPED_TRACE("after " + std::to_string(after) + ", operation \"" + operation + "\"");
      std::vector<CallRecord> walked;
      for (const CallRecord& call : all)
        if (call.sequence > after && (*operation == '\0' || call.operation == operation)) walked.push_back(call);
      EXPECT_EQ(Sequences(log.CallsAfter(after, operation)), Sequences(walked));
    }
  log.Clear();
  EXPECT_TRUE(log.CallsAfter(0, {}).empty());
  CallRecord next;
  next.sequence = log.NextSequence();
  log.Append(next);
  EXPECT_EQ(Sequences(log.CallsAfter(6, {})), (std::vector<uint64_t>{7})) << "numbers go on after a clear";
}

}  // namespace
