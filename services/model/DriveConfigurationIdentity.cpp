// The kept connected communication module record of a tree, as the configuration operations read it.
#include "model/DriveInterface.h"

int CDriveInterface::GetConnectedCommModulePort(int nModuleType) const {
  const int* port = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommPort;
  return port != nullptr ? *port : 0;
}

int CDriveInterface::GetCommModuleFamilyCode(int nModuleType) const {
  const int* family = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommFamily;
  return family != nullptr ? *family : 0;
}

int CDriveInterface::GetCommModuleConfigCode(int nModuleType) const {
  const int* config = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommConfig;
  return config != nullptr ? *config : 0;
}

int CDriveInterface::GetCommModuleMajorRev(int nModuleType) const {
  const int* major = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommMajor;
  return major != nullptr ? *major : 0;
}

int CDriveInterface::GetCommModuleMinorRev(int nModuleType) const {
  const int* minor = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommMinor;
  return minor != nullptr ? *minor : 0;
}
