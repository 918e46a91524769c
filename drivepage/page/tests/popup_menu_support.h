// The bed of the pop-up menu and wizard tests: the stand-in's drive (family 20) with its adapter at port 5, a
// page over them offline or online, and the right click on a tree item with the menu it opened.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/test/tree_view.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test {

class PopUpMenuTest : public TarnwickTest {
 protected:
  explicit PopUpMenuTest(const std::string& binDir = KPL_BIN_DIR) : TarnwickTest(binDir) {}
  void SetUp() override {
    TarnwickTest::SetUp();
    TraceTo(9);  // before the plug-in loads: it reads the trace settings then
    ASSERT_NE(plugIn_.Load(), nullptr);
    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
    drive_ = Device(20, 1, 3, 1);
    adapter_ = Device(0, 32, 2, 2, drive_, 5);
    // The wizards' runtime is installed.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, u"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  void TearDown() override {
    kpl::test::driver().clear();
    schema_.Release();
    TarnwickTest::TearDown();
  }
  LONG Device(LONG family, LONG config, LONG major, LONG minor, LONG host = 0, LONG port = 0) {
    LONG si = 0;
    EXPECT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    LONG ignored = 0;
    if (host != 0) { EXPECT_EQ(schema_->AddAdapterPort(host, port, si, &ignored), S_OK); }
    return si;
  }
  // The drive at port 0 and the adapter at port 5 in the working tree, and in the online tree too.
  void Script(OpenedPage& page, LONG host = 0) const {
    const LONG drive = host != 0 ? host : drive_;
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleTextAttribute(1, 106, 0)", S_OK, {}, u"Drive1");
    for (const char* t : {"1", "2"}) {
      const std::string tree(t);
      page.model_.Answer("GetModuleAttribute(" + tree + ", 101, 0)", S_OK, {static_cast<int>(drive)});
      page.model_.Answer("GetModuleAttribute(" + tree + ", 102, 0)", S_OK, {static_cast<int>(drive)});
      if (host == 0) page.model_.Answer("GetModuleAttribute(" + tree + ", 102, 5)", S_OK, {static_cast<int>(adapter_)});
      page.model_.Answer("GetModuleAttribute(" + tree + ", 110, 0)", S_OK, {-1});
    }
    // Ports free, the port validation lets a peripheral be added.
    page.model_.Answer("GetModuleTextAttribute(1, 104, 0)", S_OK, {}, u"1,2,3,");
    page.model_.Answer("DoCommand(1, 175, 0, 0)", S_OK, {1});
  }
  // Right-clicks the item and answers the menu with `pick` (0 cancels): the menu's items, none when no menu
  // opened. What the chosen command opens goes to `then` (cancelled without it).
  static std::optional<std::vector<kpl::test::MenuItemView>> RightClick(OpenedPage& page, const std::u16string& label,
                                                                        UINT pick = 0, kpl::test::Handler then = {}) {
    std::optional<std::vector<kpl::test::MenuItemView>> shown;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::PopupMenu && !shown) {
        shown = open.info().menu;
        if (pick != 0) {
          open.pick(pick);
          return;
        }
      } else if (then) {
        return then(open);
      }
      open.cancel();
    });
    kpl::test::TreeView tree(GetDlgItem(page.Window(), drivepage::kDeviceTree));
    const HTREEITEM item = tree.find(label);
    EXPECT_NE(item, nullptr) << kpl::Utf8FromUtf16(label);
    if (item != nullptr) {
      SendMessageW(tree.hwnd(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
      tree.rightClick(item);
    }
    kpl::test::driver().clear();
    return shown;
  }
  static const kpl::test::MenuItemView* Find(const std::vector<kpl::test::MenuItemView>& menu, UINT id) {
    for (const kpl::test::MenuItemView& item : menu)
      if (!item.separator && item.id == id) return &item;
    return nullptr;
  }
  // The commands of the menu that are enabled, as "32000 32036".
  static std::string Enabled(const std::vector<kpl::test::MenuItemView>& menu) {
    std::string out;
    for (const kpl::test::MenuItemView& item : menu)
      if (!item.separator && !item.grayed && item.id != 0) out += (out.empty() ? "" : " ") + std::to_string(item.id);
    return out;
  }
  static std::string Ids(const std::vector<kpl::test::MenuItemView>& menu) {
    std::string out;
    for (const kpl::test::MenuItemView& item : menu)
      if (!item.separator) out += (out.empty() ? "" : " ") + std::to_string(item.id);
    return out;
  }
  // The trace file's lines that contain `text`.
  int TraceCount(const std::string& text) const {
    const std::string trace = TraceText();
    int count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
    return count;
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  LONG drive_ = 0;
  LONG adapter_ = 0;
  HostWindow window_;
};

}  // namespace tarnwick_test
