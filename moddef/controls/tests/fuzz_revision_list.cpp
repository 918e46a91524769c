// Any revision list text, given to both revision boxes filled with three items beforehand: the rebuild fails
// with the old items untouched (a list that is too long), fails with an empty box (too many revisions), or
// lists at most 50 revisions in ascending order, the minor box each from 1 to 255 once.
//
// Input: UTF-8 bytes taken as UTF-16 code units one byte each, so any byte (';', blanks, signs, digits) can
// be reached; the first byte picks the current revision.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/MajorRevComboBox.h"
#include "controls/MinorRevComboBox.h"
#include "kpl/kpltest.h"

namespace {

// A director that allows nothing and holds nothing: the rebuild must not need more.
class NullDirector final : public IModDefDirector {
 public:
  HRESULT Init(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT Notify(int) override { return S_OK; }
  HRESULT OnMajorRevChange() override { return S_OK; }
  HRESULT OnMinorRevChange() override { return S_OK; }
  HRESULT OnElecKeyingChange() override { return S_OK; }
  HRESULT OnFieldChange(int) override { return S_OK; }
  void MarkChanged(BOOL, BOOL) override {}
  IModulePropertyCache* GetIModulePropertyCache() override { return nullptr; }
  ITypeDefinition* GetTypeDefinition() override { return nullptr; }
  IUnknown* GetParentComponent() override { return nullptr; }
  IModule* GetModule() override { return nullptr; }
  IModule3* GetIModule3() override { return nullptr; }
  BOOL CanChangeModuleDefinition() override { return TRUE; }
  BOOL CanChangeModuleProperties() override { return TRUE; }
  CStringServerWrapper* GetStringServer() override { return nullptr; }
  BOOL SafetySecuredStateAllowsModuleDefinition() override { return TRUE; }
  BOOL RedundancyAllowsModuleDefinition() override { return TRUE; }
  BOOL DirtyStateAllowsModuleDefinition() override { return TRUE; }
  BOOL TessarModeAllowsModuleDefinition() override { return TRUE; }
  int GetBrantelMode() override { return 2; }
};

std::vector<int> Items(CComboBox& box) {
  std::vector<int> items;
  for (int i = 0; i < box.GetCount(); ++i) items.push_back(static_cast<int>(box.GetItemData(i)));
  return items;
}

template <class Box, class Update>
void Check(Box& box, const CString& list, bool minor, Update update) {
  box.ResetContent();
  for (int seed : {41, 42, 43}) box.SetItemData(box.AddString(u"seed"), static_cast<DWORD_PTR>(seed));
  const std::vector<int> before = Items(box);
  const BOOL ok = update();
  const std::vector<int> after = Items(box);
  if (!ok) {
    if (after != before && !after.empty()) abort();
    if (list.GetLength() > 2048 && after != before) abort();
    return;
  }
  if (after.size() > 50) abort();
  for (size_t i = 1; i < after.size(); ++i) {
    if (after[i - 1] > after[i]) abort();
    if (minor && after[i - 1] == after[i]) abort();
  }
  for (int revision : after)
    if (minor && (revision < 1 || revision > 255)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NullDirector director;
  static CMajorRevComboBox* major = [] {
    auto* box = new CMajorRevComboBox();
    box->Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 10, 10), nullptr, 202);
    box->SetDirector(&director);
    return box;
  }();
  static CMinorRevComboBox* minor = [] {
    auto* box = new CMinorRevComboBox();
    box->Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 10, 10), nullptr, 271);
    box->SetDirector(&director);
    return box;
  }();
  if (size == 0) return 0;
  const int current = static_cast<int8_t>(data[0]);
  std::u16string text;
  for (size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
  const CString list(std::u16string_view{text});
  Check(*major, list, false, [&] { return major->UpdateRevisionList(list, current, nullptr); });
  Check(*minor, list, true, [&] { return minor->UpdateRevisionList(list, current); });
  return 0;
}
