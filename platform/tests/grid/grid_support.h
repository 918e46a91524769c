// The fixture of the grid tests: a page (a dialog window) with an edit before the grid, the grid (control 221)
// and a button after it, and a grid that records its notifications.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/kpltest.h"

namespace gridtest {

constexpr int kEditBefore = 10;
constexpr int kGridId = 221;
constexpr int kButtonAfter = 11;

inline std::string Cell(ROWCOL r, ROWCOL c) { return std::to_string(r) + "," + std::to_string(c); }

// Records every notification as "name r,c" (with the stored value where it tells something).
class RecordingGrid : public CGXGridWnd {
 public:
  std::vector<std::string> log;
  BOOL validateAnswer = TRUE;
  std::function<void(ROWCOL, ROWCOL)> clicked;  // what an owner does on a button click

  void OnModifyCell(ROWCOL r, ROWCOL c) override {
    log.push_back("modify " + Cell(r, c) + " value=" + kpl::Utf8FromUtf16(GetValueRowCol(r, c).View()));
    CGXGridWnd::OnModifyCell(r, c);
  }
  BOOL OnValidateCell(ROWCOL r, ROWCOL c) override {
    log.push_back("validate " + Cell(r, c));
    return validateAnswer;
  }
  void OnClickedButtonRowCol(ROWCOL r, ROWCOL c) override {
    log.push_back("clicked " + Cell(r, c) + " value=" + kpl::Utf8FromUtf16(GetValueRowCol(r, c).View()));
    CGXGridWnd::OnClickedButtonRowCol(r, c);
    if (clicked) clicked(r, c);
  }
  BOOL OnStartEditing(ROWCOL r, ROWCOL c) override {
    log.push_back("start " + Cell(r, c));
    return CGXGridWnd::OnStartEditing(r, c);
  }
  BOOL OnEndEditing(ROWCOL r, ROWCOL c) override {
    log.push_back("end " + Cell(r, c));
    return CGXGridWnd::OnEndEditing(r, c);
  }
  BOOL OnActivateGrid(BOOL activate) override {
    log.push_back(activate ? "activate" : "deactivate");
    return CGXGridWnd::OnActivateGrid(activate);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

template <class Grid = RecordingGrid>
class GridPage : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::clearJournal();
    kpl::test::faults().clear();
    GXInit();
    page_ = CreateWindowExW(0, u"#32770", u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                            nullptr, nullptr);
    Child(u"EDIT", kEditBefore, 0, 0, 100, 20);
    Child(GX_GRID_WINDOW_CLASS, kGridId, 0, 30, 400, 300);
    Child(u"BUTTON", kButtonAfter, 0, 340, 80, 24);
    grid_ = std::make_unique<Grid>();
    ASSERT_TRUE(grid_->SubclassDlgItem(kGridId, CWnd::FromHandle(page_)));
    grid_->Initialize();
  }
  void TearDown() override {
    DestroyWindow(page_);
    grid_.reset();
    kpl::test::Clock::useReal();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  void Child(LPCWSTR cls, int id, int x, int y, int w, int h) {
    CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, w, h, page_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  kpl::test::GridView View() const { return kpl::test::GridView(page_, kGridId); }
  std::string Current() const {
    ROWCOL r = 0, c = 0;
    return grid_->GetCurrentCell(r, c) ? Cell(r, c) : "none";
  }
  int FocusId() const { return GetDlgCtrlID(GetFocus()); }
  // "api: text" of the journal entries of a category, oldest first.
  static std::vector<std::string> Journaled(const std::string& category) {
    std::vector<std::string> out;
    for (const kpl::test::JournalEntry& e : kpl::test::journal())
      if (e.category == category) out.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
    return out;
  }

  HWND page_ = nullptr;
  std::unique_ptr<Grid> grid_;
};

}  // namespace gridtest
