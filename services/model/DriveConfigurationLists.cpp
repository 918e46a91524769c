#include "model/DriveConfigurationLists.h"

namespace drive_model {

RevisionDevice ReadRevisionDevice(CDriveInterface& model, int nModuleType) {
  RevisionDevice device;
  device.nPort = model.UsesConnectedCommModule() ? model.GetConnectedCommModulePort(nModuleType) : 0;
  device.nBrand = model.GetDeviceBrandCode(nModuleType, device.nPort);
  device.nLanguage = model.GetDeviceLanguageCode(nModuleType, device.nPort);
  device.nFamily = model.GetDeviceFamilyCode(nModuleType, device.nPort);
  device.nConfig = model.GetDeviceConfigCode(nModuleType, device.nPort);
  return device;
}

HRESULT RequestRevisionList(CDriveInterface& model, const RevisionDevice& device, CComBSTR& list) {
  IQXDriveDBManager* manager = model.m_pIQXDriveDBManager;
  if (manager == nullptr) return E_POINTER;
  if (model.UsesConnectedCommModule())
    return manager->GetPeripheralRevisionList(device.nBrand, device.nLanguage, device.nFamily, device.nConfig, &list);
  if (CDriveInterface::IsRatingCodedDevice(device.nBrand, device.nLanguage, device.nFamily, device.nConfig))
    return InLongOperation(model, [&] {
      return manager->GetRevisionListRating(device.nBrand, device.nLanguage, device.nFamily, device.nConfig, 0, &list);
    });
  return InLongOperation(model, [&] {
    return manager->GetRevisionList(device.nBrand, device.nLanguage, device.nFamily, 0, &list);
  });
}

}  // namespace drive_model
