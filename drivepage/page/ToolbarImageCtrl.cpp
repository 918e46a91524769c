/*
 * Loads a status bitmap by code and paints it over the button face colour. LoadStatusImage
 * replaces m_image and asks for a repaint, and OnPaint draws whatever m_image holds at that
 * moment.
 */
#include "ToolbarImageCtrl.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"

BEGIN_MESSAGE_MAP(CToolbarImageCtrl, CStatic)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

constexpr WCHAR kStatusFolder[] = u"C:\\Program Files\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\";
constexpr int kFirstCode = 100, kLastCode = 102;
constexpr unsigned kFirstString = 8017;

}  // namespace

CToolbarImageCtrl::~CToolbarImageCtrl() {
  m_image.Destroy();
  m_strImagesPath.Empty();
}

int CToolbarImageCtrl::GetImagesPath(CString* folder) {
  if (folder != nullptr) *folder = kStatusFolder;
  return 1;
}

int CToolbarImageCtrl::LoadStatusImage(int code) {
  // The folder is asked for once and kept for later loads.
  if (m_strImagesPath.IsEmpty()) {
    CString folder;
    if (!GetImagesPath(&folder)) return 0;
    m_strImagesPath = folder;
  }
  if (code < kFirstCode || code > kLastCode) return 0;
  // The string's text is the file name without its extension: code 101 takes string 8018.
  const CString file = m_strImagesPath + LoadResourceText(kFirstString + static_cast<unsigned>(code - kFirstCode)) + u".bmp";
  // CImage must be empty before it loads again. After a failed load it stays empty, so the next
  // paint shows only the background.
  m_image.Destroy();
  if (FAILED(m_image.Load(file))) {
    TRACE_DUMP(1, u"  --CToolbarImageCtrl::LoadStatusImage 01", u"ERROR: Could not load status image: %s", file.GetString());
    return 0;
  }
  // Before the window exists there is nothing to invalidate; its first paint draws the loaded
  // picture.
  if (m_hWnd != nullptr) Invalidate(TRUE);
  return 1;
}

void CToolbarImageCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CBrush face(GetSysColor(COLOR_BTNFACE));
  if (face.GetSafeHandle() == nullptr) return;
  dc.FillRect(&client, &face);
  // Unscaled, from the top left corner: what lies beyond the control is cut off.
  if (!m_image.IsNull()) m_image.BitBlt(dc.GetSafeHdc(), 0, 0, m_image.GetWidth(), m_image.GetHeight(), 0, 0, SRCCOPY);
}

void CToolbarImageCtrl::OnSize(UINT type, int cx, int cy) { CStatic::OnSize(type, cx, cy); }
