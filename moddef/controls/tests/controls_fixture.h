// The definition controls in a drive dialog that directs them: the dialog (a CBaseDriveModDefDlg of the test's
// own, made from a template in memory with the controls' ids) is bound to the host stand-in's drive module and
// a properties session, records its change handlers, its change marks and the grid's owner notifications, and
// answers its two gates as the test sets them. The controls are subclassed into it as a family dialog does.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "controls/ElectronicKeyingComboBox.h"
#include "controls/MajorRevComboBox.h"
#include "controls/MinorRevComboBox.h"
#include "controls/ModDataGrid.h"
#include "definition/BaseDriveModDefDlg.h"
#include "director_fixture.h"
#include "kpl/test/grid_view.h"

namespace controls_test {

inline constexpr int kMajorId = 202;
inline constexpr int kMinorId = 271;
inline constexpr int kKeyingId = 201;
inline constexpr int kEditBeforeGrid = 1000;
inline constexpr int kGridId = 221;
inline constexpr int kButtonAfterGrid = 1001;
inline constexpr int kSpinEditId = 1002;
inline constexpr int kSpinButtonId = 1003;
inline constexpr int kFieldNameAnchor = 216;
inline constexpr int kFieldGridId = 219;

class DirectingDialog : public CBaseDriveModDefDlg {
 public:
  DirectingDialog() : CBaseDriveModDefDlg(0, nullptr) {}

  HRESULT UpdateControls() override { return S_OK; }
  // The test subclasses controls of its own into the dialog's ids.
  void DoDataExchange(CDataExchange*) override {}
  // Only the framework's part of the opening: the drive dialog's own steps (drive model, cache tree, control
  // states) have tests of their own and would disable the controls these tests work.
  BOOL OnInitDialog() override { return CModDefDlg::OnInitDialog(); }
  HRESULT OnMajorRevChange() override { return Record("OnMajorRevChange"); }
  HRESULT OnMinorRevChange() override { return Record("OnMinorRevChange"); }
  HRESULT OnElecKeyingChange() override { return Record("OnElecKeyingChange"); }
  HRESULT OnFieldChange(int field) override {
    calls.push_back("OnFieldChange(" + std::to_string(field) + ")");
    return S_OK;
  }
  ITypeDefinition* GetTypeDefinition() override {
    return typeDefinition != nullptr ? typeDefinition : CBaseDriveModDefDlg::GetTypeDefinition();
  }
  void MarkChanged(BOOL otherChange, BOOL definitionChange) override {
    calls.push_back("MarkChanged(" + std::string(otherChange ? "TRUE" : "FALSE") + ", " +
                    (definitionChange ? "TRUE" : "FALSE") + ")");
    CBaseDriveModDefDlg::MarkChanged(otherChange, definitionChange);
  }
  BOOL CanChangeModuleDefinition() override { return allowDefinition; }
  BOOL CanChangeModuleProperties() override { return allowProperties; }
  IModule3* GetIModule3() override { return module3 != nullptr ? module3 : CBaseDriveModDefDlg::GetIModule3(); }
  BOOL OnParameterChange(long row, long column, int*, int) override {
    calls.push_back("OnParameterChange(" + std::to_string(row) + ", " + std::to_string(column) + ")");
    return TRUE;
  }
  void OnGridClickedButton(long row, long column, int) override {
    calls.push_back("OnGridClickedButton(" + std::to_string(row) + ", " + std::to_string(column) + ")");
  }

  // The window with its controls in tab order: the two revision boxes, the keying box, an edit, the data grid,
  // a button, the field grid after its name anchor, and an edit with its up-down buddy.
  bool Open() {
    kpl::res::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    dialog.cx = 400;
    dialog.cy = 300;
    dialog.title = u"Drive";
    auto item = [&](int id, uint16_t windowClass, std::u16string cls, uint32_t style, int16_t y, int16_t cy) {
      kpl::res::DialogItem control;
      control.id = static_cast<uint32_t>(id);
      control.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
      control.x = 5;
      control.y = y;
      control.cx = 300;
      control.cy = cy;
      control.windowClass = windowClass != 0 ? kpl::res::SzOrOrd::Ordinal(windowClass)
                                             : kpl::res::SzOrOrd::Text(std::move(cls));
      dialog.items.push_back(control);
    };
    constexpr uint16_t kButton = 0x80, kEdit = 0x81, kComboBox = 0x85;
    item(kMajorId, kComboBox, {}, CBS_DROPDOWNLIST | WS_VSCROLL, 5, 60);
    item(kMinorId, kComboBox, {}, CBS_DROPDOWNLIST | WS_VSCROLL, 25, 60);
    item(kKeyingId, kComboBox, {}, CBS_DROPDOWNLIST | WS_VSCROLL, 45, 60);
    item(kEditBeforeGrid, kEdit, {}, 0, 65, 12);
    item(kGridId, 0, GX_GRID_WINDOW_CLASS, 0, 80, 150);
    item(kButtonAfterGrid, kButton, {}, 0, 240, 14);
    dialog.items[2].x = 80;  // the keying box: where the field grid's value column starts
    constexpr uint16_t kStatic = 0x82;
    item(kFieldNameAnchor, kStatic, {}, 0, 160, 10);
    item(kFieldGridId, 0, GX_GRID_WINDOW_CLASS, 0, 175, 60);
    dialog.items[dialog.items.size() - 2].style &= ~WS_TABSTOP;
    dialog.items[dialog.items.size() - 2].cx = 60;
    item(kSpinEditId, kEdit, {}, ES_AUTOHSCROLL, 260, 12);
    item(kSpinButtonId, 0, u"msctls_updown32", 0, 260, 12);
    bytes_ = kpl::res::BuildDialogTemplate(dialog);
    return CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data())) != FALSE;
  }

  std::vector<std::string> calls;
  BOOL allowDefinition = TRUE;
  BOOL allowProperties = TRUE;
  IModule3* module3 = nullptr;  // answered in place of the module's when set
  ITypeDefinition* typeDefinition = nullptr;  // answered in place of the edited one when set

 private:
  HRESULT Record(const char* name) {
    calls.push_back(name);
    return S_OK;
  }
  std::vector<uint8_t> bytes_;
};

class ControlsTest : public moddef_test::DirectorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    GXInit();
    ASSERT_EQ(dialog_.Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_TRUE(dialog_.Open());
    ASSERT_TRUE(major_.SubclassDlgItem(kMajorId, &dialog_));
    ASSERT_TRUE(minor_.SubclassDlgItem(kMinorId, &dialog_));
    ASSERT_TRUE(keying_.SubclassDlgItem(kKeyingId, &dialog_));
    ASSERT_TRUE(grid_.SubclassDlgItem(kGridId, &dialog_));
    grid_.Initialize();
    ASSERT_EQ(major_.InitDirectedCtrl(&dialog_), S_OK);
    ASSERT_EQ(minor_.InitDirectedCtrl(&dialog_), S_OK);
    host::Runtime().log.Clear();
    kpl::test::clearKplLog();
  }
  void TearDown() override {
    if (::IsWindow(dialog_.m_hWnd)) dialog_.DestroyWindow();
    // The keying box lets go of its string server while the host library is still loaded.
    keyingBox_.reset();
    kpl::test::Clock::useReal();
    DirectorTest::TearDown();
  }

  // The items of a box as "text=data", in order.
  static std::vector<std::string> Items(const CComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.GetCount(); ++i) {
      CString text;
      box.GetLBText(i, text);
      items.push_back(kpl::Utf8FromUtf16(text.View()) + "=" + std::to_string(static_cast<int>(box.GetItemData(i))));
    }
    return items;
  }
  // The selected item's text, or "" when nothing is selected.
  static std::string Selected(const CComboBox& box) {
    const int index = box.GetCurSel();
    if (index < 0) return "";
    CString text;
    box.GetLBText(index, text);
    return kpl::Utf8FromUtf16(text.View());
  }
  // The major revision of the dialog's edited type definition.
  LONG EditedMajorRevision() {
    LONG revision = -1;
    dialog_.GetTypeDefinition()->get_MajorRevision(&revision);
    return revision;
  }
  kpl::test::ControlView Control(int id) const { return kpl::test::ControlView(dialog_.m_hWnd, id); }
  kpl::test::GridView Grid() const { return kpl::test::GridView(dialog_.m_hWnd, kGridId); }

  // The test runs as the plug-in's code does: in its own module state, whose resources are the executable's.
  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};
  DirectingDialog dialog_;
  CMajorRevComboBox major_;
  CMinorRevComboBox minor_;
  std::optional<CElectronicKeyingComboBox> keyingBox_{std::in_place};
  CElectronicKeyingComboBox& keying_ = *keyingBox_;
  CModDataGrid grid_;
};

}  // namespace controls_test
