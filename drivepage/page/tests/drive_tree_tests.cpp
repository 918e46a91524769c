// The drive page's device tree over the drive database stand-in: the items of the working tree offline and of
// the online tree online, their images, children, marks and selection.
#include "PVComponents/DriveTreeItemDescriptor.h"
#include "kpl/test/tree_view.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test::drive_tree_tests {
namespace {

using namespace drivepage;

// One tree item as the test compares it: "<depth> <label> [image role]".
struct Item {
  int depth;
  std::u16string text;
  int image;  // index into the page's image list, in the order the page adds its images
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << item.depth << " " << kpl::Utf8FromUtf16(item.text) << " [" << item.image << "]";
}

constexpr int kRoot = 1, kHost = 2, kPeripheral = 6, kDiagnostics = 8, kPortZeroParameters = 9, kCommPort = 10,
              kDiagrams = 11, kPeripheralParameters = 12;

class DriveTreeTest : public TarnwickTest {
 protected:
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
  }
  void TearDown() override {
    schema_.Release();
    TarnwickTest::TearDown();
  }
  // A device of the stand-in (brand 1, language 0), attached to `host` at `port` when a host is given.
  LONG Device(LONG family, LONG config, LONG major, LONG minor, LONG host = 0, LONG port = 0) {
    LONG si = 0;
    EXPECT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    LONG ignored = 0;
    if (host != 0) { EXPECT_EQ(schema_->AddAdapterPort(host, port, si, &ignored), S_OK); }
    return si;
  }
  // The model's tree `tree` with these devices by port.
  static void ScriptTree(OpenedPage& page, int tree, const std::vector<std::pair<int, LONG>>& devices) {
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleTextAttribute(1, 106, 0)", S_OK, {}, u"Drive1");
    for (const auto& [port, si] : devices) {
      const std::string t = std::to_string(tree);
      page.model_.Answer("GetModuleAttribute(" + t + ", 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(si)});
      if (port == 0) page.model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(si)});
    }
  }
  static std::vector<Item> Items(const OpenedPage& page) {
    std::vector<Item> items;
    for (const kpl::test::TreeItemView& item : kpl::test::TreeView(GetDlgItem(page.Window(), kDeviceTree)).items())
      items.push_back({item.depth, item.text, item.image});
    return items;
  }
  static std::vector<kpl::test::TreeItemView> Views(const OpenedPage& page) {
    return kpl::test::TreeView(GetDlgItem(page.Window(), kDeviceTree)).items();
  }
  CComPtr<IQXDriveSchemaManager> schema_;
  HostWindow window_;
};

TEST_F(DriveTreeTest, OfflineThePortsOfTheWorkingTreeFollowPortZero) {
  const LONG drive = Device(20, 1, 3, 1);
  const LONG adapter = Device(0, 32, 2, 2, drive, 5);
  struct Case {
    int commPort;
    int adapterImage;
  };
  for (const Case& c : {Case{-1, kPeripheral}, Case{5, kCommPort}}) {
    SCOPED_TRACE(c.commPort);
    OpenedPage page(window_);
    ScriptTree(page, 1, {{5, adapter}, {0, drive}});
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {c.commPort});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const std::vector<Item> expected = {{0, u"Drive1", kRoot},
                                        {1, u"0 Drive 20", kHost},
                                        {2, u"Diagrams", kDiagrams},
                                        {2, u"Parameters", kPortZeroParameters},
                                        {1, u"5 Ethernet Adapter", c.adapterImage},
                                        {2, u"Peripheral parameters", kPeripheralParameters}};
    EXPECT_EQ(Items(page), expected);
    // Port 0's parameter list is selected.
    for (const kpl::test::TreeItemView& item : Views(page)) EXPECT_EQ(item.selected, item.text == u"Parameters");
  }
}

TEST_F(DriveTreeTest, APeripheralWhoseDatabasePortDiffersEndsTheRebuild) {
  const LONG drive = Device(20, 1, 3, 1);
  const LONG adapter = Device(0, 32, 2, 2, drive, 5);
  OpenedPage page(window_);
  ScriptTree(page, 1, {{0, drive}, {4, adapter}});
  ASSERT_EQ(page.OpenActive(), S_OK);
  const std::vector<Item> items = Items(page);
  ASSERT_EQ(items.size(), 4u);  // the root and port 0 with its two entries
  EXPECT_EQ(items[1].text, u"0 Drive 20");
}

TEST_F(DriveTreeTest, OnlineTheOnlineTreeIsShownWithItsDifferingPortsMarked) {
  const LONG drive = Device(20, 1, 3, 1);
  const LONG adapter = Device(0, 32, 2, 2, drive, 5);
  const LONG onlineDrive = Device(20, 1, 3, 1);
  const LONG onlineAdapter = Device(0, 3, 2, 2, onlineDrive, 5);   // another configuration than the project's
  const LONG onlineExtra = Device(0, 32, 2, 2, onlineDrive, 6);    // a port the project lacks
  OpenedPage page(window_);
  ScriptTree(page, 1, {{0, drive}, {5, adapter}});
  ScriptTree(page, 2, {{0, onlineDrive}, {5, onlineAdapter}, {6, onlineExtra}});
  ASSERT_EQ(page.OpenActive(1), S_OK);
  const std::vector<kpl::test::TreeItemView> views = Views(page);
  std::vector<std::pair<std::u16string, int>> marks;
  for (const kpl::test::TreeItemView& view : views)
    if (view.depth == 1)
      marks.emplace_back(view.text, reinterpret_cast<const CDriveTreeItemDescriptor*>(view.data)->GetItemData());
  EXPECT_EQ(marks, (std::vector<std::pair<std::u16string, int>>{
                       {u"0 Drive 20", 0}, {u"5 Node Adapter 3", 1}, {u"6 Ethernet Adapter", 1}}));
  // No port is secured and the drive names none: every peripheral shows the unsecured state image, port 0 none.
  for (const kpl::test::TreeItemView& view : views)
    if (view.depth == 1) { EXPECT_EQ(view.stateImage, view.text[0] == u'0' ? 0 : 1) << kpl::Utf8FromUtf16(view.text); }
  // Online, the drive's diagnostic items are there too.
  bool diagnostics = false;
  for (const kpl::test::TreeItemView& view : views) diagnostics = diagnostics || view.image == kDiagnostics;
  EXPECT_TRUE(diagnostics);
  // The marked ports and their entries are drawn on their own background.
  kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
  tree.paint();
  for (const kpl::test::TreeItemView& view : tree.items()) {
    if (view.depth == 0 || !view.visible) continue;
    const bool marked = reinterpret_cast<const CDriveTreeItemDescriptor*>(view.data)->GetItemData() != 0;
    EXPECT_EQ(view.backgroundColor == RGB(250, 250, 210), marked) << kpl::Utf8FromUtf16(view.text);
  }
}

}  // namespace
}  // namespace tarnwick_test::drive_tree_tests

namespace tarnwick_test::drive_tree_tests {
namespace {

TEST_F(DriveTreeTest, AValidOfflineDriveShowsItsDeviceView) {
  const LONG drive = Device(20, 1, 3, 1);
  const LONG adapter = Device(0, 32, 2, 2, drive, 5);
  OpenedPage page(window_);
  ScriptTree(page, 1, {{0, drive}, {5, adapter}});
  ASSERT_EQ(page.OpenActive(), S_OK);
  EXPECT_EQ(page.Hint(), u"");
  EXPECT_EQ(page.Control(1011).text(), u"Drive 20");
  EXPECT_EQ(page.Control(1027).text(), u"Port 0");
  EXPECT_TRUE(page.Control(kDeviceTree).enabled());
  // The machine names no images folder: no picture.
  EXPECT_FALSE(page.Control(kDeviceImage).visible());
}

}  // namespace
}  // namespace tarnwick_test::drive_tree_tests
