/*
 * Shows a device's picture in a static control. Loading finds the images folder through the
 * registry, remembers it, and tries the device's own picture and then the brand's default one. The
 * loaded image stays in the control, and painting scales it to the client area each time. Loading
 * also works before the window exists; hiding and repainting are then skipped.
 */
#include "DeviceImageCtrl.h"

#include "DevicePicture.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"

BEGIN_MESSAGE_MAP(CDeviceImageCtrl, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr WCHAR kSettingsKey[] = u"Software\\Corvane Software\\DrivesKPL";
constexpr DWORD kMaxPathChars = 260;
// Magenta marks the pixels of a picture that are not drawn, so that the background shows through.
constexpr COLORREF kTransparent = RGB(255, 0, 255);
// Families 1 to 143 share one picture for all their configurations.
constexpr int kLastSharedFamily = 143;

}  // namespace

// Returns 1 only for an existing, ordinary folder; in the other cases it returns 0 and leaves
// `folder` untouched. A null `folder` merely asks whether there is one.
int CDeviceImageCtrl::GetImagesPath(CString* folder) {
  constexpr WCHAR kTag[] = u"  --CDeviceImageCtrl::GetImagesPath 01";
  HKEY key = nullptr;
  // The machine's settings are only read: a missing key means no pictures.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    TRACE_DUMP(1, kTag, u"Registry Key could not be opened: %s", kSettingsKey);
    return 0;
  }
  TRACE_DUMP(3, kTag, u"Registry Key Exists: %s", kSettingsKey);
  WCHAR path[kMaxPathChars + 1] = {};
  // The size is in bytes and leaves out the array's last element. A registry string may be stored
  // without its closing null, and that spare element keeps a full-length value terminated.
  DWORD size = kMaxPathChars * sizeof(WCHAR);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExW(key, u"ImagesPath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  // Only a plain string is accepted; a value of the expandable type is refused, since its
  // variables are not expanded here.
  if (status != ERROR_SUCCESS || type != REG_SZ || path[0] == 0) {
    TRACE_DUMP(1, kTag, u"ERROR: Registry Key has no value: %s", kSettingsKey);
    return 0;
  }
  path[kMaxPathChars] = 0;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    TRACE_DUMP(1, kTag, u"ERROR: Directory does not exist: %s", path);
    return 0;
  }
  TRACE_DUMP(3, kTag, u"Image Path: %s", path);
  if (folder != nullptr) *folder = path;
  return 1;
}

int CDeviceImageCtrl::LoadDeviceImage(int brand, int family, int config) {
  constexpr WCHAR kTag[] = u"  --CDeviceImageCtrl::LoadDeviceImage 01";
  // A folder once found is kept for later calls. A failed search leaves the member empty, so the
  // next call reads the registry again.
  if (m_strImagesPath.IsEmpty() && !GetImagesPath(&m_strImagesPath)) {
    // Without an images folder there are no pictures.
    if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
    return 0;
  }
  // Family 100 with configuration 7 is looked up as configuration 0, while family 144 keeps its
  // configuration.
  if (family > 0 && family <= kLastSharedFamily) config = 0;
  CString file = drivepage::DevicePictureFile(m_strImagesPath, brand, family, config);
  // The former picture is released first, so if both loads below fail no old picture is left to be
  // painted for the new device.
  m_image.Destroy();
  if (FAILED(m_image.Load(file))) {
    TRACE_DUMP(1, kTag, u"ERROR: Could not load device image: %s", file.GetString());
    file = drivepage::BrandDefaultPictureFile(m_strImagesPath, brand);
    if (FAILED(m_image.Load(file))) {
      TRACE_DUMP(1, kTag, u"ERROR: Could not load default image: %s", file.GetString());
      if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
      return 0;
    }
  }
  if (m_hWnd != nullptr) Invalidate(TRUE);
  return 1;
}

void CDeviceImageCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CBrush face(GetSysColor(COLOR_BTNFACE));
  // The whole area is filled before the check for an image, so an empty control and the space
  // beside a smaller picture both show the dialog's face colour.
  dc.FillRect(&client, &face);
  // Without an image, or with one that has no extent, there is nothing to scale, and the size
  // calculation below is not reached.
  if (m_image.IsNull() || m_image.GetWidth() <= 0 || m_image.GetHeight() <= 0) return;
  const CSize drawn = drivepage::FitPictureSize(m_image.GetWidth(), m_image.GetHeight(), client.Width(), client.Height());
  dc.SetStretchBltMode(HALFTONE);
  m_image.SetTransparentColor(kTransparent);
  m_image.Draw(dc.GetSafeHdc(), 0, 0, drawn.cx, drawn.cy, 0, 0,
               m_image.GetWidth(), m_image.GetHeight());
}
