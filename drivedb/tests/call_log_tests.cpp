// The call log's calls begun after a mark: a call is logged when it ends, so nested and overlapping calls are
// logged in another order than they began; what CallsAfter finds must be what a walk of the whole log finds.
// The log keeps its records packed: each comes back as it was logged, every field and argument.
#include <gtest/gtest.h>

#include <functional>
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

// Every field of `call`, its texts with their lengths (so that a text cut short or run into the next shows), a
// long one by its hash.
std::string Fields(const CallRecord& call) {
  std::string out = std::to_string(call.sequence) + " " + std::to_string(call.timeMs) + " " +
                    std::to_string(call.thread) + " " + call.objectClass + "#" + std::to_string(call.objectId) + " " +
                    call.operation + " hr " + std::to_string(call.hr) + " rule " + std::to_string(call.injectedRule) +
                    (call.sideEffectApplied ? " applied" : " not applied") + " depth " +
                    std::to_string(call.bracketDepth) + " " + std::to_string(call.suppressErrors) + "/" +
                    std::to_string(call.assumeDefault);
  for (const auto* texts : {&call.inputs, &call.outputs}) {
    out += texts == &call.inputs ? " in" : " out";
    for (const std::string& text : *texts)
      out += " [" + std::to_string(text.size()) + ":" +
             (text.size() <= 40 ? text : "hash " + std::to_string(std::hash<std::string>()(text))) + "]";
  }
  return out;
}

TEST(CallLogTest, EachCallComesBackAsItWasLogged) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
  };
  const std::string zeros("a\0b\0", 4);
  const Case cases[] = {
      {"no arguments", {}, {}},
      {"inputs only, one empty", {"5", "", "IQXDriveSchemaManager"}, {}},
      {"outputs only", {}, {"0x80004005", ""}},
      {"texts around the lengths that take a second and a third byte",
       {std::string(127, 'x'), std::string(128, 'y')},
       {std::string(16383, 'z'), std::string(16384, 'w')}},
      {"bytes of every value, NULs among them", {zeros, std::string("\x80\xff\x7f", 3)}, {zeros}},
  };
  CallLog log;
  std::vector<CallRecord> logged;
  int index = 0;
  for (const Case& c : cases) {
    CallRecord call;
    call.sequence = log.NextSequence();
    call.timeMs = 1000 + index;
    call.thread = static_cast<DWORD>(40 + index);
    call.objectClass = index % 2 == 0 ? "IQXDriveSchemaManager" : "IQXPortValidation";
    call.objectId = static_cast<uint32_t>(index + 1);
    call.operation = c.what;
    call.inputs = c.inputs;
    call.outputs = c.outputs;
    call.hr = index == 2 ? E_FAIL : S_OK;
    call.injectedRule = index;
    call.sideEffectApplied = index % 2 == 0;
    call.bracketDepth = index % 3;
    call.suppressErrors = index;
    call.assumeDefault = -index;
    log.Append(call);
    logged.push_back(call);
    ++index;
  }
  const std::vector<CallRecord> all = log.Calls({});
  ASSERT_EQ(all.size(), logged.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(Fields(all[i]), Fields(logged[i])) << cases[i].what;
    const std::vector<CallRecord> named = log.Calls(cases[i].what);
    ASSERT_EQ(named.size(), 1u) << cases[i].what;
    EXPECT_EQ(Fields(named[0]), Fields(logged[i])) << cases[i].what << ", found by its operation";
  }
  EXPECT_TRUE(log.Calls("IQXDriveSchemaManager").empty()) << "a class's name is not an operation";
}

}  // namespace
