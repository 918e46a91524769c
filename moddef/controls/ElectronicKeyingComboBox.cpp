/*
 * Lists a module's keying choices and carries the selected one to and from the director's property
 * cache. SetDirector fills the list and stores the keying id as each item's data; later steps work
 * with that data, not with the position or the text. UpdateFromCache turns the cached id into a
 * selection, while a user's choice goes through CommitSelection into the cache before the director
 * is told. SetDirector must therefore come before the other calls can do useful work.
 */
#include "controls/ElectronicKeyingComboBox.h"

#include "host/StringServer.h"

BEGIN_MESSAGE_MAP(CElectronicKeyingComboBox, CComboBox)
  ON_CONTROL_REFLECT(CBN_SELCHANGE, &CElectronicKeyingComboBox::OnSelChange)
END_MESSAGE_MAP()

namespace {
// The keying string server's text id of each keying id: 0 -> 1, 1 -> 2, anything else -> 3.
LONG TextIdOfKeying(LONG keyingId) { return keyingId == 0 ? 1 : keyingId == 1 ? 2 : 3; }
// Folds an element into the three known ids: 0 and 1 stay, and 7, say, becomes 2.
LONG KeyingOfElement(LONG element) { return element == 0 || element == 1 ? element : 2; }
}  // namespace

void CElectronicKeyingComboBox::AddChoice(LONG keyingId) {
  const int index = AddString(m_KeyingStrings.GetString(TextIdOfKeying(keyingId)));
  // A negative index is the combo box's error answer, so there is no item to attach the id to.
  if (index >= 0) SetItemData(index, static_cast<DWORD_PTR>(keyingId));
}

HRESULT CElectronicKeyingComboBox::SetDirector(IModDefDirector* director) {
  const HRESULT bound = CModDefDirectedCtrlBase::SetDirector(director);
  if (FAILED(bound)) return bound;
  // Without a server the texts are empty; the choices are listed all the same.
  m_KeyingStrings.CreateInstance(CLSID_KeyingStrings, nullptr);
  IModule3* module = director->GetIModule3();
  // Leaves before ResetContent, so without a module an earlier list stays as it was.
  if (module == nullptr) return bound;

  ResetContent();
  SAFEARRAY* choices = nullptr;
  const HRESULT hr = module->GetSupportedKeyingChoices(&choices);
  if (FAILED(hr)) {
    AddChoice(1);
    AddChoice(0);
    AddChoice(2);
    return hr;
  }
  // Success without an array leaves the list empty; the three default choices are only for a
  // failed query.
  if (choices == nullptr) return bound;
  // Stays -1 when the bound cannot be read, so the loop does not run; an array of three elements
  // gives 2.
  LONG upper = -1;
  if (SUCCEEDED(SafeArrayGetUBound(choices, 1, &upper))) {
    for (LONG i = 0; i <= upper; ++i) {
      LONG element = 0;
      if (FAILED(SafeArrayGetElement(choices, &i, &element))) continue;
      AddChoice(KeyingOfElement(element));
    }
  }
  // The array belongs to this method once the query succeeds, so it is freed even if no element
  // could be read.
  SafeArrayDestroy(choices);
  return bound;
}

HRESULT CElectronicKeyingComboBox::UpdateFromCache() {
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  HRESULT hr = E_FAIL;
  if (cache != nullptr) {
    LONG cached = 0;
    hr = cache->get_KeyingID(&cached);
    if (SUCCEEDED(hr)) {
      // A successful read is not enough: only a matching item turns this back into S_OK. Without a
      // match the current selection is left alone.
      hr = E_FAIL;
      for (int i = 0; i < GetCount(); ++i) {
        if (static_cast<LONG>(GetItemData(i)) == cached) {
          SetCurSel(i);
          hr = S_OK;
          break;
        }
      }
    }
  }
  UpdateEnabledState();
  return hr;
}

HRESULT CElectronicKeyingComboBox::GetSelectedKeyingId(LONG* keyingId) {
  const int index = GetCurSel();
  if (index < 0 || keyingId == nullptr) return E_FAIL;
  *keyingId = static_cast<LONG>(GetItemData(index));
  return S_OK;
}

HRESULT CElectronicKeyingComboBox::CommitSelection() {
  LONG selected = 0;
  if (FAILED(GetSelectedKeyingId(&selected))) return E_FAIL;
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  if (cache == nullptr) return E_FAIL;
  LONG cached = 0;
  const HRESULT hr = cache->get_KeyingID(&cached);
  if (FAILED(hr)) return hr;
  // An unchanged id skips the put and still counts as success.
  return cached != selected ? cache->put_KeyingID(selected) : S_OK;
}

void CElectronicKeyingComboBox::UpdateEnabledState() {
  IModDefDirector* director = GetDirector();
  if (director == nullptr) return;
  EnableWindow(director->CanChangeModuleProperties() ? TRUE : FALSE);
}

void CElectronicKeyingComboBox::OnSelChange() {
  if (FAILED(CommitSelection())) return;
  // Needs no null check: CommitSelection succeeds only when it reached the cache through the
  // director.
  IModDefDirector* director = GetDirector();
  director->OnElecKeyingChange();
  director->MarkChanged(TRUE, FALSE);
}
