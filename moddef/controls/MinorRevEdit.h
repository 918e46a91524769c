// The minor firmware revision as a spin edit (1 to 255, wrapping) directed like the revision choices: it shows
// the cached minor revision, writes a valid entry into the property cache and reports each change of its text
// as a change of module properties.
#pragma once
#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "controls/IntegerSpin.h"

class CMinorRevEdit : public CIntegerSpin, public CModDefDirectedCtrlBase {
 public:
  explicit CMinorRevEdit(UINT buddyId) : CIntegerSpin(buddyId) {}

  // Binds the director, then shows the cached revision.
  HRESULT SetDirector(IModDefDirector* director) override;
  HRESULT UpdateFromCache();
  // The cached revision, then the enabled state.
  HRESULT UpdateControl();
  // Enabled while the keying is other than "disabled" and module properties may change.
  void UpdateEnabledState();
  // Checks the entry against the range and writes it into the cache; a refusal fills `prompt` (may be null)
  // with its message and help.
  HRESULT Validate(CPromptInfo* prompt);
  // Validate without a record; a refused entry leaves the cache as it was.
  HRESULT Commit();
  void OnTextChanged() override;

 protected:
  void PreSubclassWindow() override;
};
