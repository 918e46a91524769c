// The device picture of the drive page (control 1006): a static control that shows the picture of the selected
// device, found by brand, family and configuration code below the machine's images folder.
#pragma once
#include "kpl/afx.h"

class CDeviceImageCtrl : public CStatic {
 public:
  // 1 when the picture of the device was loaded and shown.
  int LoadDeviceImage(int brand, int family, int config);
  // 1 and the images folder, 0 when the machine names none.
  int GetImagesPath(CString* folder);
};
