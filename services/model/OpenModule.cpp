// Opening a stored module: the module-level data read back, the stored identity checked against the drive
// database (an unknown revision, config code or rating code is only reported through the validity flags), and
// the working tree built from the stored properties of the module's layout.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// The revision of the working tree, asked in the module's language and, when not listed there, in language 0
// (which stays when it lists it). 0 when a query failed.
int CheckStoredRevision(CDriveInterface& model, int* pbValid) {
  if (!model.IsRevisionValid(pbValid, kTreeWorking)) return 0;
  if (*pbValid) return 1;
  const int language = model.m_nDeviceLanguageCode;
  model.m_nDeviceLanguageCode = 0;
  const int asked = model.IsRevisionValid(pbValid, kTreeWorking);
  if (!asked || !*pbValid) model.m_nDeviceLanguageCode = language;
  return asked;
}

int OpenStoredModule(CDriveInterface& model, bool bPortLayout) {
  model.m_bModelLoaded = 0;
  if (!model.GetModuleLevelDataFromExtendedProperties()) {
    if (!model.HasRefusedStoredValue()) model.m_nLastErrorCode = kErrorLoadingModuleData;
    return 0;
  }
  int valid = 0;
  if (!CheckStoredRevision(model, &valid)) return 0;
  if (!valid) {
    model.m_bRevisionValid = 0;
  } else if (CDriveInterface::IsRatingCodedDevice(model.m_nDeviceBrandCode, model.m_nDeviceLanguageCode,
                                                  model.m_nDeviceFamilyCode, model.m_nDeviceConfigCode)) {
    int defaultCode = 0;
    int listed = 0;
    if (!model.IsRatingCodeValid(0, 0, -1, &defaultCode, &listed, kTreeWorking)) return 0;
    if (!listed) model.m_bRatingCodeValid = 0;
  } else {
    int defaultCode = 0;
    int listed = 0;
    if (!model.IsConfigCodeValid(0, 0, -1, &defaultCode, &listed, kTreeWorking)) return 0;
    if (!listed) model.m_bConfigCodeValid = 0;
  }
  const int initialised = bPortLayout ? model.InitializeObjectTreeV20() : model.InitializeObjectTree();
  if (model.HasRefusedStoredValue()) {
    model.m_nLastErrorCode = kErrorStoredValueRefused;
    return 0;
  }
  if (!initialised) return 0;
  model.m_bModelLoaded = 1;
  return 1;
}

}  // namespace

int CDriveInterface::OpenModuleModel() { return OpenStoredModule(*this, false); }

int CDriveInterface::OpenModuleModelV20() {
  m_bOpeningFromConfigScript = 1;
  const int opened = OpenStoredModule(*this, true);
  m_bOpeningFromConfigScript = 0;
  return opened;
}
