// The device picture's file names and drawn size: pure rules, apart from the control that shows the picture.
#pragma once
#include "kpl/afx.h"

namespace drivepage {

// "<folder>\<brand><family><config>.gif", each number in at least two lower-case hexadecimal digits.
CString DevicePictureFile(const CString& folder, int brand, int family, int config);
// "<folder>\<brand>default.gif": the brand's picture for devices without one of their own.
CString BrandDefaultPictureFile(const CString& folder, int brand);
// The size a picture is drawn at in a box: scaled down to the box's width, then to its height, keeping the
// aspect ratio; never enlarged, never below one pixel. Non-positive sizes give 0 by 0.
CSize FitPictureSize(int width, int height, int boxWidth, int boxHeight);

}  // namespace drivepage
