// The status image control, hosted by the test in a window of its own: which picture each status code loads
// from the installation's fixed folder, and how it is drawn.
#include <filesystem>
#include <fstream>

#include "PVComponents/TraceLog.h"
#include "ToolbarImageCtrl.h"
#include "kpl/kpltest.h"
#include "kpl/test/draw.h"
#include "kpl/res/testing.h"
#include "kpl/test/faults.h"

// The trace files of this program (the control traces through them).
const WCHAR* const g_pszDumpFileName = u"Dump_TarnwickTests.txt";
const WCHAR* const g_pszTimeLogFileName = nullptr;

namespace {

constexpr char kFolder[] = "/C/Program Files/Corvane Software/Brantel 5000/Module Profiles/QX Drives";

// A 24-bit bitmap file of one colour.
void WriteBitmap(const std::string& path, int width, int height) {
  const int row = (width * 3 + 3) & ~3;
  const uint32_t size = 54 + static_cast<uint32_t>(row * height);
  std::vector<unsigned char> bytes(size, 0x80);
  auto put = [&](size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, size, 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);
  put(34, static_cast<uint32_t>(row * height), 4);
  for (size_t at = 38; at < 54; ++at) bytes[at] = 0;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

std::vector<std::u16string> Loads() {
  std::vector<std::u16string> loads;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.api == "CImage::Load") loads.push_back(entry.text.substr(entry.text.rfind(u'\\') + 1));
  return loads;
}

class StatusImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The texts of the tests' German bundle: the names of two of the three status pictures.
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("TarnwickTestDEU.dll")));
    std::filesystem::create_directories(root_.path() + kFolder);
    kpl::test::clearJournal();
    parent_ = CreateWindowExW(0, u"STATIC", u"Status", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(control_.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 10), CWnd::FromHandle(parent_), 1));
  }
  void TearDown() override {
    control_.DestroyWindow();
    DestroyWindow(parent_);
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
  }
  kpl::test::ScopedFileRoot root_;
  HWND parent_ = nullptr;
  CToolbarImageCtrl control_;
};

TEST_F(StatusImageTest, EachKnownCodeLoadsItsPictureAndOtherCodesTouchNothing) {
  WriteBitmap(root_.path() + kFolder + "/StatusIdle.bmp", 4, 4);
  struct Step {
    int code;
    int result;
    std::vector<std::u16string> failedLoads;  // the journal names only failed loads
  };
  const Step steps[] = {
      {100, 1, {}},
      {99, 0, {}},
      {103, 0, {}},
      {101, 0, {u"StatusBusy.bmp: "}},  // the file is missing
      {102, 0, {u".bmp: "}},            // the string is missing: only the extension is left
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.code);
    kpl::test::clearJournal();
    EXPECT_EQ(control_.LoadStatusImage(step.code), step.result);
    std::vector<std::u16string> failed;
    for (const std::u16string& load : Loads()) failed.push_back(load.substr(0, load.find(u':') + 2));
    EXPECT_EQ(failed, step.failedLoads);
  }
}

TEST_F(StatusImageTest, APictureIsDrawnUnscaledFromTheTopLeftCorner) {
  WriteBitmap(root_.path() + kFolder + "/StatusIdle.bmp", 40, 30);  // larger than the control
  ASSERT_EQ(control_.LoadStatusImage(100), 1);
  kpl::test::clearDrawJournal();
  control_.RedrawWindow();
  // The background first, then the whole picture at its own size, neither scaled nor made transparent.
  std::vector<kpl::test::DrawRecord> copies;
  for (const kpl::test::DrawRecord& record : kpl::test::drawJournal())
    if (record.window == control_.m_hWnd && record.operation == "BitBlt") copies.push_back(record);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rop, static_cast<DWORD>(SRCCOPY));
  EXPECT_EQ(copies[0].dest.left, 0);
  EXPECT_EQ(copies[0].dest.top, 0);
  EXPECT_EQ(copies[0].dest.right - copies[0].dest.left, 40);
  EXPECT_EQ(copies[0].dest.bottom - copies[0].dest.top, 30);
}

}  // namespace
