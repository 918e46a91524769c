/*
 * Formats picture paths without touching the disk and computes drawn sizes, keeping no state.
 */
#include "DevicePicture.h"

#include <algorithm>

namespace drivepage {

CString DevicePictureFile(const CString& folder, int brand, int family, int config) {
  CString file;
  file.Format(u"%s\\%02x%02x%02x.gif", folder.GetString(), brand, family, config);
  return file;
}

CString BrandDefaultPictureFile(const CString& folder, int brand) {
  CString file;
  file.Format(u"%s\\%02xdefault.gif", folder.GetString(), brand);
  return file;
}

CSize FitPictureSize(int width, int height, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0) return CSize(0, 0);
  double w = width, h = height;
  if (w > boxWidth) {
    h = h * boxWidth / w;
    w = boxWidth;
  }
  // Tests the height the width step left: 400x200 in a 100x40 box becomes 100x50, then 80x40.
  if (h > boxHeight) {
    w = w * boxHeight / h;
    h = boxHeight;
  }
  // The cast truncates: 1000x2 in a 100-wide box gives height 0.2, raised to 1.
  return CSize(std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h)));
}

}  // namespace drivepage
