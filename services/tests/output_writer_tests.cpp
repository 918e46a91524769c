// The output window writer: how it reaches the host's window through the module's view connector, what it logs
// on the way, and that a writer without a window only logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/OutputWndWriter.h"
#include "host_fakes.h"
#include "kpl/kpllog.h"

namespace {

using host_fakes::FakeModule;
using host_fakes::FakeOutputWindow;

// The writer's log entries as "level: message".
std::vector<std::string> WriterLog() {
  std::vector<std::string> lines;
  // The log holds entries of other sources too. Keeping only the writer's own, in order, lets a
  // test compare the whole list, so an extra entry fails it as surely as a missing one.
  for (const auto& entry : kpl::test::kplLogEntries())
    if (entry.sourceFile == u"OutputWndWriter")
      lines.push_back(std::to_string(entry.level) + ": " + kpl::Utf8FromUtf16(entry.message));
  return lines;
}

class OutputWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::clearKplLog();
    module_.view = &window_;
  }

  FakeModule module_;
  FakeOutputWindow window_;
};

TEST_F(OutputWriterTest, EachWayOfNotReachingTheWindowIsLoggedOnceAndLeavesAWriterThatOnlyLogs) {
  struct Case {
    const char* name;
    bool nullModule, answersProfile, hasView, answersOutputWindow;
    const char* entry;
  };
  // Each row breaks one step on the way from the module to the window and names the entry that
  // step logs. In the first row the other answers do not matter, because the writer gets a null
  // pointer instead of the module.
  const Case cases[] = {
      {"no module", true, true, true, true, "0: Invalid parameter."},
      {"no profile", false, false, true, true, "0: Failed to get IModuleProfile2."},
      {"no view", false, true, false, true,
       "2: COutputWndWriter cannot access host view connector.  Output window functionality neutered."},
      {"no window", false, true, true, false, "0: Failed to get IOutputWindow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture clears the log once per test, but each round compares the complete log, so it
    // must start empty here as well.
    kpl::test::clearKplLog();
    // All three settings are assigned in every round, so a failure set up for one case does not
    // carry over into the next.
    module_.answersProfile = c.answersProfile;
    module_.view = c.hasView ? &window_ : nullptr;
    window_.answersOutputWindow = c.answersOutputWindow;
    {
      COutputWndWriter writer(c.nullModule ? nullptr : module_.Unknown());
      EXPECT_FALSE(writer.HasWindow());
      writer.Show(true);
      writer.Clear();
      writer.Write(u"Warning (Drive1): no database");
      // Exactly two entries are expected: the reason from the constructor and the text from Write.
      // Show and Clear add none when there is no window.
      EXPECT_EQ(WriterLog(), (std::vector<std::string>{
                                 c.entry, "2: Writing to output window:  Warning (Drive1): no database"}));
    }
    EXPECT_TRUE(window_.calls.empty());
    // Checked once the writer is gone: a count of 1 on both fakes means that whatever was obtained
    // before the failing step was released again.
    EXPECT_EQ(window_.refs, 1u);
    EXPECT_EQ(module_.refs, 1u);
  }
}

TEST_F(OutputWriterTest, ShowsClearsAndWritesTheWindowWithALogEntryEach) {
  {
    COutputWndWriter writer(module_.Unknown());
    ASSERT_TRUE(writer.HasWindow());
    EXPECT_EQ(module_.refs, 1u);  // the profile and the connector are let go of, only the window is kept
    // One reference is the fake's own, the other the writer's.
    EXPECT_EQ(window_.refs, 2u);
    writer.Show(true);
    writer.Write(u"Error (Drive1): text");
    writer.Show(false);
    writer.Clear();
  }
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"Show(TRUE)", "Write(Error (Drive1): text)", "Show(FALSE)", "Clear"}));
  EXPECT_EQ(WriterLog(), (std::vector<std::string>{"2: Showing the output window.",
                                                   "2: Writing to output window:  Error (Drive1): text",
                                                   "2: Hiding the output window.", "2: Clearing the output window."}));
  EXPECT_EQ(window_.refs, 1u);
}

TEST_F(OutputWriterTest, CopiesShareTheWindowAndKeepTheReferencesInBalance) {
  FakeOutputWindow otherWindow;
  FakeModule otherModule;
  otherModule.view = &otherWindow;
  {
    COutputWndWriter writer(module_.Unknown());
    COutputWndWriter copy(writer);
    // The fake's own reference, plus one each for writer and copy.
    EXPECT_EQ(window_.refs, 3u);
    const COutputWndWriter& same = writer;
    writer = same;  // assigning a writer to itself keeps its one reference
    EXPECT_EQ(window_.refs, 3u);
    COutputWndWriter other(otherModule.Unknown());
    copy = other;  // the new window gets a reference, the old one loses one
    // Down from 3, with writer still holding on; the other window now counts itself, other and
    // copy.
    EXPECT_EQ(window_.refs, 2u);
    EXPECT_EQ(otherWindow.refs, 3u);
    COutputWndWriter empty(nullptr);
    other = empty;
    EXPECT_FALSE(other.HasWindow());
    // Assigning an empty writer releases the window: 3 becomes 2, the fake's own and copy's.
    EXPECT_EQ(otherWindow.refs, 2u);
    copy.Write(u"x");
  }
  EXPECT_EQ(window_.refs, 1u);
  EXPECT_EQ(otherWindow.refs, 1u);
  EXPECT_EQ(otherWindow.calls, std::vector<std::string>{"Write(x)"});
}

}  // namespace
