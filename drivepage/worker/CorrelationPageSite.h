// What the page-driven comparison's container needs of the drive page that shows it.
#pragma once
#include <vector>

#include "PVComponents/LongCOMOperation.h"
#include "kpl/afx.h"
#include "kpl/atl.h"
#include "services/IDriveModule.h"

class ICorrelationPageSite {
 public:
  virtual ~ICorrelationPageSite() = default;
  // The page's window: the container's parent and the receiver of the worker's messages.
  virtual CWnd* PageWindow() = 0;
  // The module status of the drive (index 0) and of its child connections by port (1 to 15).
  virtual std::vector<int> GetPortModuleStatusList() = 0;
  // A new reference to the page's own drive model (null when it has none).
  virtual CComPtr<IDriveModule> GetPageDriveModule() = 0;
  // The page's bracket around long calls into other servers (null: the page keeps none).
  virtual CLongCOMOperation* PageLongOperation() { return nullptr; }
};
