// The drive path browser: what a test scripts, in order, then the network's first drive; nothing is shown.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// Collects what one browse returned. The fields start at E_UNEXPECTED and -1 so that an argument
// the browser did not write cannot pass for S_OK, which is 0.
struct Browse {
  HRESULT hr = E_UNEXPECTED;
  std::string path;
  LONG detail = -1;
};

Browse BrowseOnce(IQXDrivePathBrowser* browser, LONG hwnd) {
  Browse result;
  // The path goes in as an allocated empty string, so a call that leaves it alone reads back as
  // "", as the cancelled browse below expects.
  BSTR path = SysAllocString(u"");
  BSTR second = nullptr;
  result.hr = browser->GetCompletePathToTargetHWND(hwnd, &path, &second, &result.detail, 1, 1);
  result.path = Text(path);
  SysFreeString(second);
  return result;
}

TEST_F(ServerTest, ThePathBrowserAnswersItsScriptThenTheFirstDrive) {
  CComPtr<IQXDrivePathBrowser> browser = Make<IQXDrivePathBrowser>(CLSID_QXDrivePathBrowser);
  ASSERT_NE(browser, nullptr);
  // Entries are used front to back, one per call, and each holds the HRESULT, the path and the
  // detail. The third therefore comes back as hr E_FAIL with detail E_INVALIDARG.
  control().ScriptPathBrowser({{S_OK, u"!!!CIPPATH!!!TCP-1!12 01 41 00", S_OK},
                               {S_OK, u"", S_OK},
                               {E_FAIL, u"", E_INVALIDARG},
                               {E_OUTOFMEMORY, u"", S_OK}});
  const Browse chosen = BrowseOnce(browser, 77);
  EXPECT_EQ(chosen.hr, S_OK);
  EXPECT_EQ(chosen.path, "!!!CIPPATH!!!TCP-1!12 01 41 00");
  // A dialog closed without a path is a success with an empty path, so a caller has to look at the
  // path as well as the HRESULT.
  const Browse closed = BrowseOnce(browser, 77);
  EXPECT_EQ(closed.hr, S_OK);
  EXPECT_EQ(closed.path, "");
  const Browse cancelled = BrowseOnce(browser, 0);
  EXPECT_EQ(cancelled.hr, E_FAIL);
  EXPECT_EQ(cancelled.detail, E_INVALIDARG);
  EXPECT_EQ(cancelled.path, "");  // untouched
  EXPECT_EQ(BrowseOnce(browser, 0).hr, E_OUTOFMEMORY);
  // Unscripted: the default network's drive by its primary path.
  const Browse fallback = BrowseOnce(browser, 0);
  EXPECT_EQ(fallback.hr, S_OK);
  EXPECT_EQ(fallback.path, "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  // Failed browses are recorded too: four scripted calls and the fallback make 5. The size is
  // asserted first because the next line indexes the list.
  ASSERT_EQ(control().Calls("GetCompletePathToTargetHWND").size(), 5u);
  EXPECT_EQ(control().Calls("GetCompletePathToTargetHWND")[0].inputs[0], "77");
}

TEST_F(ServerTest, ThePathBrowserTakesItsUiQueueAfterTheScript) {
  CComPtr<IQXDrivePathBrowser> browser = Make<IQXDrivePathBrowser>(CLSID_QXDrivePathBrowser);
  ASSERT_NE(browser, nullptr);
  // These two are queued before the script is set and are still served after it. The pending count
  // of 2 shows that script entries are not part of the queue.
  control().QueueUiAnswer(test::kUiPathBrowser, {S_OK, S_OK, u"!!!CIPPATH!!!TCP-1!12 01 41 00"});
  control().QueueUiAnswer(test::kUiPathBrowser, {E_FAIL, E_FAIL, u""});
  control().ScriptPathBrowser({{S_OK, u"", S_OK}});
  EXPECT_EQ(control().PendingUiAnswers(test::kUiPathBrowser), 2);
  EXPECT_EQ(BrowseOnce(browser, 0).path, "") << "the script first";
  EXPECT_EQ(BrowseOnce(browser, 0).path, "!!!CIPPATH!!!TCP-1!12 01 41 00");
  // A queued failure is used up like a success: the count below drops to 0 and the next browse
  // falls through to the network's first drive.
  const Browse failed = BrowseOnce(browser, 0);
  EXPECT_EQ(failed.hr, E_FAIL);
  EXPECT_EQ(failed.detail, E_FAIL);
  EXPECT_EQ(control().PendingUiAnswers(test::kUiPathBrowser), 0);
  EXPECT_EQ(BrowseOnce(browser, 0).path, "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
}

// A host that set the user's choice gets it whenever nothing is scripted or queued, "" included (closed without
// a path): never another drive.
TEST_F(ServerTest, ThePathBrowserAnswersTheUsersChoiceOnceNothingIsQueued) {
  CComPtr<IQXDrivePathBrowser> browser = Make<IQXDrivePathBrowser>(CLSID_QXDrivePathBrowser);
  ASSERT_NE(browser, nullptr);
  const std::u16string ownDrive = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 33";
  control().SetPathBrowserChoice(ownDrive);
  // The choice is already set when this answer is queued, yet the queued answer goes out first.
  control().QueueUiAnswer(test::kUiPathBrowser, {E_FAIL, E_INVALIDARG, u""});
  EXPECT_EQ(BrowseOnce(browser, 0).hr, E_FAIL) << "the queue first";
  // Browsing twice shows that a choice stays in force after it is read, unlike a script entry or a
  // queued answer.
  for (int browse = 0; browse < 2; ++browse) {
    const Browse chosen = BrowseOnce(browser, 0);
    EXPECT_EQ(chosen.hr, S_OK);
    EXPECT_EQ(chosen.path, "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 33");
  }
  control().SetPathBrowserChoice(u"");
  const Browse closed = BrowseOnce(browser, 0);
  EXPECT_EQ(closed.hr, S_OK);
  EXPECT_EQ(closed.path, "");
  // An empty choice and no choice differ: u"" keeps answering with an empty path, while nullopt
  // removes the choice and brings back the first drive.
  control().SetPathBrowserChoice(std::nullopt);
  EXPECT_EQ(BrowseOnce(browser, 0).path, "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  // The empty choice is set again so that a path that is not empty can come only from Reset having
  // cleared it.
  control().SetPathBrowserChoice(u"");
  control().Reset();
  EXPECT_FALSE(BrowseOnce(browser, 0).path.empty()) << "Reset forgets the choice";
}

TEST_F(ServerTest, ResetForgetsTheBrowserScript) {
  // The scripted answer has an empty path, so a path that is not empty after Reset means the entry
  // is gone and the fallback answered.
  control().ScriptPathBrowser({{S_OK, u"", S_OK}});
  control().Reset();
  CComPtr<IQXDrivePathBrowser> browser = Make<IQXDrivePathBrowser>(CLSID_QXDrivePathBrowser);
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(BrowseOnce(browser, 0).path.empty());
}

}  // namespace
}  // namespace drivedb::testing
