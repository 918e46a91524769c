// Resources built into the platform: the framework's own (a help failure message and the system icons) and
// those of the optional built-in "COMCTL32.DLL" (the property-sheet dialog whose font code measures with).
#include <cstdlib>

#include "kpl/res/dlgtemplate.h"
#include "kpl/res/resource.h"
#include "kpl/res/strings.h"
#include "kpl/res/testing.h"
#include "res/module_link.h"
#include "sys/modules.h"

namespace kpl::res {
namespace {

constexpr char16_t kCommonControls[] = u"COMCTL32.DLL";
constexpr uint16_t kPropertySheetDialog = 1006;
constexpr int32_t kSystemIconSide = 32;

void Add(BundleWriter& writer, uint16_t type, uint16_t name, std::vector<uint8_t> data) {
  if (data.empty() || !writer.Add(ResName(type), ResName(name), 0, std::move(data))) std::abort();
}

std::shared_ptr<const Bundle> Finish(const BundleWriter& writer) {
  auto bundle = Bundle::FromImage(writer.Image());
  if (!bundle) std::abort();  // the built-in resources are written by this file: they always read back
  return bundle;
}

std::shared_ptr<const Bundle> MakeFrameworkResources() {
  BundleWriter writer;
  for (auto& [block, bytes] : BuildStringBlocks({{AFX_IDP_FAILED_TO_LAUNCH_HELP, u"Failed to launch help."}}))
    Add(writer, 6, block, std::move(bytes));
  struct SystemIcon {
    uint16_t group;
    uint32_t rgb;
  };
  const SystemIcon icons[] = {{32513, 0xD83B01}, {32514, 0x1F5FBF}, {32515, 0xFFC83D}, {32516, 0x0078D7}};
  uint16_t imageId = 1;
  for (const SystemIcon& icon : icons) {
    std::vector<uint8_t> image = BuildSolidIconImage(kSystemIconSide, icon.rgb);
    IconDirEntry entry = *DescribeIconImage(image.data(), image.size());
    entry.id = imageId++;
    Add(writer, 3, entry.id, std::move(image));
    Add(writer, 14, icon.group, BuildIconGroup({entry}));
  }
  return Finish(writer);
}

std::shared_ptr<const Bundle> MakeCommonControlsResources() {
  DialogTemplate sheet;
  sheet.style = 0x80C820C4;  // WS_POPUP WS_CAPTION WS_SYSMENU DS_CONTEXTHELP DS_MODALFRAME DS_SETFONT DS_3DLOOK
  sheet.cx = 212;
  sheet.cy = 188;
  sheet.title = u"Properties";
  sheet.font = DialogFont{8, 0, 0, 0, u"MS Shell Dlg"};
  BundleWriter writer;
  Add(writer, 5, kPropertySheetDialog, BuildDialogTemplate(sheet));
  return Finish(writer);
}

}  // namespace

std::shared_ptr<const Bundle> FrameworkResources() {
  static const auto* resources = new std::shared_ptr<const Bundle>(MakeFrameworkResources());  // never destroyed
  return *resources;
}

}  // namespace kpl::res

namespace kpl::test {

void installCommonControls() {
  kpl::dl::RegisterPseudoModule(kpl::res::kCommonControls, {});
  kpl::res::detail::SetPseudoModuleResources(kpl::res::kCommonControls, kpl::res::MakeCommonControlsResources());
}

void removeCommonControls() {
  kpl::dl::UnregisterPseudoModule(kpl::res::kCommonControls);
  kpl::res::detail::SetPseudoModuleResources(kpl::res::kCommonControls, nullptr);
}

}  // namespace kpl::test
