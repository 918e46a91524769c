// The rules by which drivehost compare's report judges the engine's verdict, each alone and in the process: every
// combination of what a rule looks at, with the verdict it must give, and the exact result line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompareVerdictRules.h"

namespace compare_verdict_rules_tests {

using host::drivehost::AccountDifference;
using host::drivehost::AccountLine;
using host::drivehost::CompareEnd;
using host::drivehost::DifferenceKind;
using host::drivehost::kInSyncOverruled;

// The starting ends that the two exhaustive loops below run through. The list is kept by hand: an
// end added to the enumeration is tried by those loops only once it stands here too.
const CompareEnd kEnds[] = {CompareEnd::InSync, CompareEnd::Resolved, CompareEnd::DifferencesLeft,
                            CompareEnd::NotCompared};

// Builds a difference whose project and drive values are always "1" and "2", so the cases differ
// only in kind, port and names. alsoNamed is a second name under which a line of the run may
// already have shown the same difference; left out, it is empty.
AccountDifference Difference(DifferenceKind kind, int port, const std::string& what,
                             const std::string& alsoNamed = {}) {
  AccountDifference difference;
  difference.kind = kind;
  difference.port = port;
  difference.what = what;
  difference.project = "1";
  difference.drive = "2";
  difference.alsoNamed = alsoNamed;
  return difference;
}

// Runs all 32 combinations of four ends, two flags and two identities. Exactly one may change
// anything: a run that ended NotCompared, without dialogs, with noDatabase false and a non-empty
// identity.
TEST(CompareVerdictRules, AnotherIdentityTurnsAPageDrivenStopWithAReasonIntoADifference) {
  for (const CompareEnd before : kEnds)
    for (const bool dialogs : {false, true})
      for (const bool noDatabase : {false, true})
        for (const std::string identity : {"", "family 160, drive 144"}) {
          // All combinations share the same few assertions, so a failure could not be placed
          // without the inputs in the trace.
          SCOPED_TRACE(::testing::Message() << "end " << static_cast<int>(before) << " dialogs " << dialogs
                                            << " noDatabase " << noDatabase << " identity \"" << identity << "\"");
          // The judge changes end and result in place, so each combination needs fresh copies;
          // before keeps the starting end for the checks.
          CompareEnd end = before;
          std::string result = "the drive does not match";
          host::drivehost::JudgeByIdentity(end, result, dialogs, noDatabase, identity);
          if (before == CompareEnd::NotCompared && !dialogs && !noDatabase && !identity.empty()) {
            EXPECT_EQ(end, CompareEnd::DifferencesLeft);
            EXPECT_EQ(result, "the drive does not match (family 160, drive 144)");
          } else {
            // The text is checked along with the end, so a rule that added the identity but left
            // the end alone would fail too.
            EXPECT_EQ(end, before);
            EXPECT_EQ(result, "the drive does not match");
          }
        }
}

// This rule sees only the text and whether values moved, not the end. It swaps the phrase "nothing
// written" for "after what it chose before" and must keep what stands on both sides, such as the
// trailing "(state 8: stopped)".
TEST(CompareVerdictRules, ARunThatMovedValuesNeverSaysItWroteNothing) {
  struct Case {
    std::string result;
    bool moved;
    std::string expected;
  };
  // The first two cases share one text and differ only in the flag, which shows that the flag
  // decides. "finished" with moved set shows that a text without the phrase stays as it is.
  const Case cases[] = {
      {"differences found at port 1; stopped by the script, nothing written (the port's values)", true,
       "differences found at port 1; stopped by the script, after what it chose before (the port's values)"},
      {"differences found at port 1; stopped by the script, nothing written (the port's values)", false,
       "differences found at port 1; stopped by the script, nothing written (the port's values)"},
      {"differences found, dialog 9008 \"Upload\"; stopped by the script, nothing written (state 8: stopped)", true,
       "differences found, dialog 9008 \"Upload\"; stopped by the script, after what it chose before (state 8: "
       "stopped)"},
      {"finished", true, "finished"},
      {"in sync", false, "in sync"},
  };
  for (const Case& c : cases) {
    std::string result = c.result;
    host::drivehost::JudgeByMovedValues(result, c.moved);
    EXPECT_EQ(result, c.expected) << c.result << (c.moved ? " (moved)" : "");
  }
}

// Covers 256 combinations. Only six reach the question whether the values agree: DifferencesLeft,
// a cancel or a move or both, and nothing else against it, each with both answers. The three
// answered with yes become Resolved.
TEST(CompareVerdictRules, AStopAfterTheScriptsChoicesThatLeftNoDifferenceIsResolved) {
  // Only whether the list is empty matters to the expectation here, so a single arbitrary
  // difference stands for every non-empty list.
  const std::vector<AccountDifference> none, one = {Difference(DifferenceKind::Parameter, 0, "Parameter 7")};
  for (const CompareEnd before : kEnds)
    for (const bool cancelledAfterChoice : {false, true})
      for (const bool moved : {false, true})
        for (const bool noDatabase : {false, true})
          for (const bool differences : {false, true})
            for (const std::string identity : {"", "family 160"})
              for (const bool agree : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "end " << static_cast<int>(before) << " cancelled " << cancelledAfterChoice
                             << " moved " << moved << " noDatabase " << noDatabase << " differences " << differences
                             << " identity \"" << identity << "\" agree " << agree);
                CompareEnd end = before;
                std::string result = "differences found at port 1; stopped by the script, nothing written";
                // Counts the calls of the callback, so the test proves not only the verdict but
                // also that the question is asked once at most.
                int asked = 0;
                // Restates the rule's precondition apart from the callback's answer. Any one of a
                // database flag, a listed difference or a non-empty identity is enough to keep the
                // stop as it was, without asking.
                const bool rest = before == CompareEnd::DifferencesLeft && (cancelledAfterChoice || moved) &&
                                  !noDatabase && !differences && identity.empty();
                host::drivehost::JudgeStopAfterChoices(end, result, cancelledAfterChoice, moved, noDatabase,
                                                       differences ? one : none, identity, [&] {
                                                         ++asked;
                                                         return agree;
                                                       });
                // The values each port carries are read from the drive only when nothing else decides.
                EXPECT_EQ(asked, rest ? 1 : 0);
                // The wording follows cancelledAfterChoice first: with both a cancel and a move
                // the text says "the Cancel", and only a move alone gives "the stop".
                if (rest && agree) {
                  EXPECT_EQ(end, CompareEnd::Resolved);
                  EXPECT_EQ(result, std::string("finished (what the script chose went through; ") +
                                        (cancelledAfterChoice ? "the Cancel" : "the stop") +
                                        " after it left no difference)");
                } else {
                  // Reached also when the callback was asked and answered no: the question by
                  // itself must leave no trace in the end or the text.
                  EXPECT_EQ(end, before);
                  EXPECT_EQ(result, "differences found at port 1; stopped by the script, nothing written");
                }
              }
}

// Checks three outputs of one call: the end, the result text and the returned lines. Any
// difference in the account forces DifferencesLeft, even one the run has already shown; showing it
// only removes its line from the returned list.
TEST(CompareVerdictRules, WhatTheAccountStillHoldsIsNamedAndOverrulesAnyOtherEnd) {
  const AccountDifference revision = Difference(DifferenceKind::Revision, 1, "Revision");
  const AccountDifference parameter = Difference(DifferenceKind::Parameter, 1, "Parameter 12");
  const AccountDifference device = Difference(DifferenceKind::Device, 3, "Device");
  const AccountDifference address = Difference(DifferenceKind::CommModuleParameter, 5, "IP Config 7");
  // The only fixture with a second name. A shown line "port 2: Input Datalinks 1: 5" therefore
  // covers it, although that line never mentions Virtual Parameter 4.
  const AccountDifference carried =
      Difference(DifferenceKind::VirtualParameter, 2, "Virtual Parameter 4", "Input Datalinks 1");
  const AccountDifference enables = Difference(DifferenceKind::Enables, 2, "DL Enables Config");
  const AccountDifference activeEnables = Difference(DifferenceKind::ActiveEnables, 2, "DL Enables Active");
  struct Case {
    const char* name;
    CompareEnd end;
    std::vector<AccountDifference> differences;
    // Lines the run has already printed. A match needs the same port: "port 5: DL Enable 41" does
    // not cover the enables of port 2.
    std::vector<std::string> shown;
    CompareEnd expectedEnd;
    std::string expectedResult;
    // The lines still to be printed, in the order of the differences. They are built with
    // AccountLine itself, so the table fixes which differences are listed, not how a line reads.
    std::vector<std::string> expectedLines;
  };
  // Ports are named once each in order of first appearance, not sorted: differences at ports 1, 3
  // and 2 give "port 1, 3, 2", and two at port 1 give "port 1". InSync drops the engine's text for
  // the overruling reason, Resolved and NotCompared keep it after the ports, and DifferencesLeft
  // keeps it unchanged.
  const Case cases[] = {
      {"nothing left", CompareEnd::InSync, {}, {}, CompareEnd::InSync, "ENGINE", {}},
      {"in sync overruled", CompareEnd::InSync, {revision}, {}, CompareEnd::DifferencesLeft,
       std::string("differences found at port 1 (") + kInSyncOverruled + ")", {AccountLine(revision)}},
      {"resolved, one port named once", CompareEnd::Resolved, {revision, parameter}, {}, CompareEnd::DifferencesLeft,
       "differences found at port 1; ENGINE", {AccountLine(revision), AccountLine(parameter)}},
      {"resolved, a virtual parameter no transfer moves", CompareEnd::Resolved, {carried, device}, {},
       CompareEnd::DifferencesLeft,
       "differences found at port 2, 3; ENGINE; no transfer moves a virtual parameter (port 2: Virtual Parameter 4)",
       {AccountLine(carried), AccountLine(device)}},
      {"not compared", CompareEnd::NotCompared, {device}, {}, CompareEnd::DifferencesLeft,
       "differences found at port 3; ENGINE", {AccountLine(device)}},
      {"differences left: named, the result kept", CompareEnd::DifferencesLeft, {revision, carried}, {},
       CompareEnd::DifferencesLeft, "ENGINE", {AccountLine(revision), AccountLine(carried)}},
      // Lines the run showed itself are not named again: the same line, any line of the port's device, the place
      // a virtual parameter's datalink is shown by.
      {"all named by the run", CompareEnd::InSync, {revision, device, carried},
       {AccountLine(revision), "port 3: Device: Human Interface 1.1", "port 2: Input Datalinks 1: 5"},
       CompareEnd::DifferencesLeft, std::string("differences found at port 1, 3, 2 (") + kInSyncOverruled + ")", {}},
      // A line of a port's device names every difference of that port (the multi-drive dialog's); the result
      // names each port that still differs, the one the run named too.
      {"one port named by the run", CompareEnd::Resolved, {revision, device}, {"port 1: Device: other"},
       CompareEnd::DifferencesLeft, "differences found at port 1, 3; ENGINE", {AccountLine(device)}},
      // The communication module's configured address, left by a transfer of another port, and named by the
      // address page or dialog of its port by what it is (not by a parameter line of another port).
      {"the module's address left by a transfer", CompareEnd::Resolved, {address}, {},
       CompareEnd::DifferencesLeft, "differences found at port 5; ENGINE", {AccountLine(address)}},
      {"the module's address named by its address line", CompareEnd::Resolved, {address},
       {"port 5: IP address: project 192.168.1.21, drive 192.168.1.99"}, CompareEnd::DifferencesLeft,
       "differences found at port 5; ENGINE", {}},
      {"an address line of another port", CompareEnd::Resolved, {address, parameter},
       {"port 4: IP address: project 1, drive 2", "port 1: IP address: project 1, drive 2"},
       CompareEnd::DifferencesLeft, "differences found at port 5, 1; ENGINE",
       {AccountLine(address), AccountLine(parameter)}},
      // The adapter's configured enables, named by the I/O page or dialog of its port by the enable's parameter or
      // datalink; those it runs with until its reset by no line of the engines.
      {"the enables named by their parameter", CompareEnd::Resolved, {enables, activeEnables},
       {"port 2: DL Enable 41: project 0, drive 1"}, CompareEnd::DifferencesLeft,
       "differences found at port 2; ENGINE", {AccountLine(activeEnables)}},
      {"the enables named by their datalink", CompareEnd::InSync, {enables}, {"port 2: Datalink Enables A: project 1, drive 0"},
       CompareEnd::DifferencesLeft, std::string("differences found at port 2 (") + kInSyncOverruled + ")", {}},
      {"an enable line of another port", CompareEnd::Resolved, {enables}, {"port 5: DL Enable 41: project 0, drive 1"},
       CompareEnd::DifferencesLeft, "differences found at port 2; ENGINE", {AccountLine(enables)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareEnd end = c.end;
    // A marker instead of a real engine text, so each expected result shows whether that text was
    // kept, extended or replaced.
    std::string result = "ENGINE";
    const std::vector<std::string> lines = host::drivehost::JudgeByAccount(end, result, c.differences, c.shown);
    EXPECT_EQ(end, c.expectedEnd);
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(lines, c.expectedLines);
  }
}

// Unlike the account rule, this one leaves NotCompared alone even when an address was given back,
// and it keeps the engine's text for InSync.
TEST(CompareVerdictRules, AnAddressTheApplyGivesBackWasNotTakenAndIsNamed) {
  const AccountDifference last = Difference(DifferenceKind::Parameter, 5, "Parameter 10");
  const AccountDifference first = Difference(DifferenceKind::Parameter, 5, "Parameter 7");
  // Ends in an open parenthesis: each case adds its address lines, separated by commas, and closes
  // it.
  const std::string because = "; no upload takes the address the drive's communication module is configured with: "
                              "the project keeps its module's address there, which its path to the drive uses (";
  struct Case {
    CompareEnd end;
    std::vector<AccountDifference> givenBack;
    CompareEnd expectedEnd;
    std::string expectedResult;
  };
  // With DifferencesLeft the reason is added but no port prefix, since the end already says that
  // differences remain. Two addresses at port 5 name the port once but are both listed, in the
  // order given.
  const Case cases[] = {
      {CompareEnd::Resolved, {}, CompareEnd::Resolved, "ENGINE"},
      {CompareEnd::Resolved, {first, last}, CompareEnd::DifferencesLeft,
       "differences found at port 5; ENGINE" + because + AccountLine(first) + ", " + AccountLine(last) + ")"},
      {CompareEnd::InSync, {last}, CompareEnd::DifferencesLeft,
       "differences found at port 5; ENGINE" + because + AccountLine(last) + ")"},
      {CompareEnd::DifferencesLeft, {last}, CompareEnd::DifferencesLeft, "ENGINE" + because + AccountLine(last) + ")"},
      {CompareEnd::NotCompared, {last}, CompareEnd::NotCompared, "ENGINE"},
  };
  for (const Case& c : cases) {
    // The number of addresses is traced too, because two cases start from Resolved and the end
    // alone would not tell them apart.
    SCOPED_TRACE(::testing::Message() << "end " << static_cast<int>(c.end) << ", " << c.givenBack.size());
    CompareEnd end = c.end;
    std::string result = "ENGINE";
    host::drivehost::JudgeByKeptAddress(end, result, c.givenBack);
    EXPECT_EQ(end, c.expectedEnd);
    EXPECT_EQ(result, c.expectedResult);
  }
}

// One string goes through both calls. With true the text must come back untouched; with false the
// path leads and the former text moves into parentheses, which is why the expected line ends in
// two closing ones.
TEST(CompareVerdictRules, ARunWhoseDriveWentMissingNamesThePathItWasLookedFor) {
  std::string result = "the comparison stopped (state 8: stopped)";
  host::drivehost::JudgeMissingDrive(result, true, "1,192.168.1.20");
  EXPECT_EQ(result, "the comparison stopped (state 8: stopped)");
  host::drivehost::JudgeMissingDrive(result, false, "1,192.168.1.20");
  EXPECT_EQ(result, "no drive answered at the drive's path 1,192.168.1.20 (the comparison stopped (state 8: stopped))");
}

}  // namespace compare_verdict_rules_tests
