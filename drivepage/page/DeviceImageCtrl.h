// The device picture of the drive page (control 1006): a static control that shows the picture of the selected
// device, found by brand, family and configuration code in the images folder the machine names, scaled down to
// fit with magenta drawn transparent.
#pragma once
#include "kpl/afx.h"

class CDeviceImageCtrl : public CStatic {
 public:
  // 1 when the device's picture or its brand's default picture was loaded; 0 (control hidden) when neither.
  int LoadDeviceImage(int brand, int family, int config);
  // 1 and the images folder ("ImagesPath" of the machine's drive settings), 0 when there is none: the key is
  // only read, never created.
  int GetImagesPath(CString* folder);

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CImage m_image;
  CString m_strImagesPath;
};
