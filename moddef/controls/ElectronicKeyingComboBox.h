// The electronic keying choice of a module definition dialog: the keying ids the module supports (0, 1, 2),
// shown with the texts of the host's keying string server (ids 1, 2, 3). A choice is written into the
// director's property cache and marks a change of module properties.
#pragma once
#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "ModDefCore/StringServerWrapper.h"
#include "kpl/afx.h"

class CElectronicKeyingComboBox : public CComboBox, public CModDefDirectedCtrlBase {
 public:
  CElectronicKeyingComboBox() = default;
  CElectronicKeyingComboBox(const CElectronicKeyingComboBox&) = delete;
  CElectronicKeyingComboBox& operator=(const CElectronicKeyingComboBox&) = delete;

  // Binds the director, then lists the module's keying choices. Answers the binding's failure, or the failure
  // of the module's keying query (the three choices are listed then), else a success code.
  HRESULT SetDirector(IModDefDirector* director) override;
  // Selects the cached keying id (E_FAIL when no item has it), then updates the enabled state whatever
  // happened; the cache's failure, the selection's result, or S_OK.
  HRESULT UpdateFromCache();
  // E_FAIL when nothing is selected.
  HRESULT GetSelectedKeyingId(LONG* keyingId);
  // Puts the selected id into the property cache when it differs from the cached one.
  HRESULT CommitSelection();
  // Enabled exactly while the director lets module properties change.
  void UpdateEnabledState();

 protected:
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  void AddChoice(LONG keyingId);
  CStringServerWrapper m_KeyingStrings;
};
