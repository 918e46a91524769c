// The fixture of the UI driver tests: the compiled test dialogs given to the executable, and a driver, journal,
// clock and faults left clean after every test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/kpltest.h"

namespace drivertest {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), KPL_DRIVER_BUNDLE));
    kpl::test::driver().clear();
    kpl::test::clearJournal();
    kpl::test::faults().clear();
  }
  void TearDown() override {
    std::string mismatches;
    for (const std::string& m : kpl::test::driver().mismatches()) mismatches += m + "\n";
    EXPECT_TRUE(kpl::test::driver().allExpectationsMet()) << mismatches;
    kpl::test::driver().clear();
    kpl::test::Clock::useReal();
    kpl::test::faults().clear();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // "api: text" of the journal entries of a category, oldest first.
  static std::vector<std::string> Journaled(const std::string& category) {
    std::vector<std::string> out;
    for (const kpl::test::JournalEntry& e : kpl::test::journal())
      if (e.category == category) out.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
    return out;
  }
};

// A top-level window of the test's own, destroyed with the object.
class OwnerWindow {
 public:
  OwnerWindow() {
    hwnd_ = CreateWindowExW(0, u"STATIC", u"Owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~OwnerWindow() {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

}  // namespace drivertest
