// The director's gates: whether the host's state lets the module's definition or its properties change now.
// Every gate answers FALSE when the host cannot answer, so the controls stay locked.
#include "ModDefCore/ModDefDlg.h"
#include "ModDefCore/ModDefDlgLog.h"
#include "ModDefCore/SafetyController.h"
#include "PVComponents/ErrorTexts.h"

namespace {
// Marks a mode that could not be read.
constexpr int kModDefDlgGatesModeUnknown = 8;
constexpr int kModeReadOnly = 4;
constexpr LONG kHintAllowsDefinition = 0x3;
}  // namespace

bool CModDefDlg::ParentIsValid() const { return InterfaceIsValid(m_spParentComponent); }

// All four gates have to agree. The first FALSE ends the check, so the later ones do not call the
// host.
BOOL CModDefDlg::CanChangeModuleDefinition() {
  if (!DirtyStateAllowsModuleDefinition()) return FALSE;
  if (!RedundancyAllowsModuleDefinition()) return FALSE;
  if (!SafetySecuredStateAllowsModuleDefinition()) return FALSE;
  return TessarModeAllowsModuleDefinition();
}

// Unlike the definition gate, this does not ask for the dirty state, and it judges the mode
// without looking at whether the module is new.
BOOL CModDefDlg::CanChangeModuleProperties() {
  return RedundancyAllowsPropertyChanges() && ControllerModeAllowsPropertyChanges() &&
                 SafetySecuredStateAllowsPropertyChanges()
             ? TRUE
             : FALSE;
}

BOOL CModDefDlg::DirtyStateAllowsModuleDefinition() {
  if (!ParentIsValid()) return FALSE;
  CComQIPtr<IPVModDefParent> parent(m_spParentComponent);
  LONG dirty = 0, hint = 0;
  if (parent == nullptr || FAILED(parent->GetProfileDirtyState(&dirty, &hint))) {
    LogModDefDlgError(u"Error obtaining the profile's Dirty Hint", u"CModDefDlg::DirtyStateAllowsModuleDefinition",
                      __LINE__);
    return FALSE;
  }
  // With dirty at 0 the hint does not matter. Otherwise one of the two lowest bits is enough: a
  // hint of 2 allows the change, a hint of 4 does not.
  return dirty == 0 || (hint & kHintAllowsDefinition) != 0 ? TRUE : FALSE;
}

BOOL CModDefDlg::RedundancyAllowsModuleDefinition() {
  if (!ParentIsValid()) return FALSE;
  CComQIPtr<IPVTessarProperties> properties(m_spParentComponent);
  if (properties == nullptr) return FALSE;
  LONG state = 0;
  if (FAILED(properties->GetRedundancyState(&state))) {
    LogModDefDlgError(u"Error obtaining the controller's redundancy state",
                      u"CModDefDlg::RedundancyAllowsModuleDefinition", __LINE__);
    return FALSE;
  }
  // Only state 0 allows a change; every other state the host reports locks the definition.
  return state == 0 ? TRUE : FALSE;
}

BOOL CModDefDlg::SafetySecuredStateAllowsModuleDefinition() {
  if (!InterfaceIsValid(m_spModule)) return FALSE;
  BOOL secured = FALSE;
  if (FAILED(CSafetyController::GetInstance().GetSafetySecuredState(m_spModule, &secured))) {
    LogModDefDlgError(u"Error obtaining the Safety Controller locked state",
                      u"CModDefDlg::SafetySecuredStateAllowsModuleDefinition", __LINE__);
    return FALSE;
  }
  return secured ? FALSE : TRUE;
}

BOOL CModDefDlg::TessarModeAllowsModuleDefinition() {
  if (!InterfaceIsValid(m_spModule3)) return FALSE;
  const int mode = GetBrantelMode();
  const BOOL canChangeOnline = CanChangeModDefOnline();
  VARIANT_BOOL isNew = VARIANT_FALSE;
  // Read before the mode is judged, so a failure here gives FALSE even for a controller that is
  // not online.
  if (FAILED(m_spModule3->get_IsNewModule(&isNew))) {
    LogModDefDlgError(u"Error obtaining the New Module state", u"CModDefDlg::TessarModeAllowsModuleDefinition",
                      __LINE__);
    return FALSE;
  }
  // The order of these tests decides. A mode that is not online allows the change outright, read
  // only refuses it even for a new module, and a new module passes without the module's consent.
  // An existing module in another online mode gets the answer of CanChangeModDefOnline.
  if (!IsControllerModeOnline(mode)) return TRUE;
  if (mode == kModeReadOnly) return FALSE;
  return isNew == VARIANT_TRUE ? TRUE : canChangeOnline;
}

// Also copes with a null parent: the query then yields null and the unknown mode is returned.
int CModDefDlg::GetBrantelMode() {
  CComQIPtr<IPVTessarProperties> properties(m_spParentComponent);
  LONG mode = kModDefDlgGatesModeUnknown;
  if (properties == nullptr || FAILED(properties->GetTessarMode(&mode))) {
    LogModDefDlgError(u"Error obtaining the Brantel mode", u"CModDefDlg::GetBrantelMode", __LINE__);
    // Returns the constant and not the variable, which a failed call may have written to.
    return kModDefDlgGatesModeUnknown;
  }
  return static_cast<int>(mode);
}

BOOL CModDefDlg::CanChangeModDefOnline() {
  if (!InterfaceIsValid(m_spModule3)) return FALSE;
  VARIANT_BOOL allowed = VARIANT_FALSE;
  if (FAILED(m_spModule3->get_CanChangeModuleDefinitionOnline(&allowed))) {
    LogModDefDlgError(u"Error obtaining the Can Change Module Definition Online state",
                      u"CModDefDlg::CanChangeModDefOnline", __LINE__);
    return FALSE;
  }
  // A nonzero value counts as yes here, whereas the new-module test above accepts only
  // VARIANT_TRUE.
  return allowed != VARIANT_FALSE ? TRUE : FALSE;
}

// Properties follow the same redundancy rule as the definition, so a change to that gate changes
// this one too.
BOOL CModDefDlg::RedundancyAllowsPropertyChanges() { return RedundancyAllowsModuleDefinition(); }

// An unknown mode locks the properties just as read only does: 4 and 8 give FALSE, any other value
// gives TRUE.
BOOL CModDefDlg::ControllerModeAllowsPropertyChanges() {
  const int mode = GetBrantelMode();
  return mode == kModeReadOnly || mode == kModDefDlgGatesModeUnknown ? FALSE : TRUE;
}

BOOL CModDefDlg::SafetySecuredStateAllowsPropertyChanges() { return SafetySecuredStateAllowsModuleDefinition(); }
