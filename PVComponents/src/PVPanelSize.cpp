// CPVPanel::GetSize: the panel's size in pixels from its dialog template, measured with the template's font the
// way the dialog manager lays a property sheet page out.
#include <optional>

#include "PVComponents/PVPanel.h"
#include "kpl/res/dlgtemplate.h"

namespace {

constexpr WCHAR kPVPanelSizeSource[] = u"PVPanel";
constexpr WCHAR kPVPanelSizeFunction[] = u"CPVPanel::GetSize";
// The property sheet dialog of the common controls, whose font scales a page's height.
constexpr WCHAR kCommonControls[] = u"COMCTL32.DLL";
constexpr UINT kPropertySheetDialog = 1006;
// Face names are kept to 31 characters, as a logical font holds them.
constexpr int kMaxFaceLength = 31;

void PVPanelSizeLog(const WCHAR* message, int line) { LogPanelFailure(kPVPanelSizeSource, message, kPVPanelSizeFunction, line); }

struct TemplateFont {
  int pointSize = 0;
  CString face;
};

// What the measuring needs of a template: its size in dialog units and its font.
struct TemplateLayout {
  int cx = 0;
  int cy = 0;
  std::optional<TemplateFont> font;
};

// The template's bytes read with bounds checks; nothing when they are malformed.
std::optional<TemplateLayout> ReadTemplate(const void* bytes, DWORD size) {
  const std::optional<kpl::res::DialogTemplate> parsed = kpl::res::ParseDialogTemplate(bytes, size);
  if (!parsed) return std::nullopt;
  TemplateLayout layout;
  layout.cx = parsed->cx;
  layout.cy = parsed->cy;
  if ((parsed->style & DS_SETFONT) != 0 && parsed->font) {
    TemplateFont font;
    font.pointSize = parsed->font->pointSize;
    font.face = CString(parsed->font->face.c_str()).Left(kMaxFaceLength);
    layout.font = font;
  }
  return layout;
}

// Character metrics of a font: average width, height with external leading, and the bare height.
struct CharMetrics {
  int width = 0;
  int height = 0;
  int tmHeight = 0;
};

CharMetrics SystemDialogMetrics() {
  const LONG units = GetDialogBaseUnits();
  return {LOWORD(units), HIWORD(units), HIWORD(units)};
}

// The metrics of the font on the screen; the system's dialog base units when there is no face, no device
// context or no font.
CharMetrics MeasureFont(const std::optional<TemplateFont>& font) {
  if (!font || font->face.IsEmpty()) return SystemDialogMetrics();
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return SystemDialogMetrics();
  const int height = -MulDiv(font->pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
  HFONT handle = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, font->face);
  if (handle == nullptr) {
    ReleaseDC(nullptr, dc);
    return SystemDialogMetrics();
  }
  HGDIOBJ previous = SelectObject(dc, handle);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  static constexpr WCHAR kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  GetTextExtentPoint32W(dc, kAlphabet, 52, &extent);
  SelectObject(dc, previous);
  DeleteObject(handle);
  ReleaseDC(nullptr, dc);
  return {(extent.cx + 26) / 52, metrics.tmHeight + metrics.tmExternalLeading, metrics.tmHeight};
}

// The font of the common controls' property sheet dialog, when that library and dialog can be had.
std::optional<TemplateFont> PropertySheetFont() {
  HMODULE library = LoadLibraryExW(kCommonControls, nullptr,
                                   LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
  if (library == nullptr) library = LoadLibraryExW(kCommonControls, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (library == nullptr) return std::nullopt;
  std::optional<TemplateFont> font;
  if (HRSRC resource = FindResourceW(library, MAKEINTRESOURCEW(kPropertySheetDialog), RT_DIALOG)) {
    if (HGLOBAL loaded = LoadResource(library, resource)) {
      if (const void* bytes = LockResource(loaded)) {
        if (std::optional<TemplateLayout> layout = ReadTemplate(bytes, SizeofResource(library, resource)))
          font = layout->font;
      }
    }
  }
  FreeLibrary(library);
  return font;
}

}  // namespace

STDMETHODIMP CPVPanel::GetSize(SIZE* size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (size == nullptr) return E_POINTER;
  HINSTANCE resources = AfxGetResourceHandle();
  HRSRC resource = FindResourceW(resources, MAKEINTRESOURCEW(m_nTemplateID), RT_DIALOG);
  if (resource == nullptr) {
    PVPanelSizeLog(u"Unable to find panel dialog resource.", __LINE__);
    return E_FAIL;
  }
  HGLOBAL loaded = LoadResource(resources, resource);
  if (loaded == nullptr) {
    PVPanelSizeLog(u"Unable to load panel dialog resource into global memory.", __LINE__);
    return E_FAIL;
  }
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) {
    PVPanelSizeLog(u"Unable to lock panel dialog resource in memory.", __LINE__);
    return E_FAIL;
  }
  const std::optional<TemplateLayout> layout = ReadTemplate(bytes, SizeofResource(resources, resource));
  if (!layout) {
    PVPanelSizeLog(u"Panel dialog resource is malformed.", __LINE__);
    return E_FAIL;
  }

  const CharMetrics page = MeasureFont(layout->font);
  size->cx = MulDiv(layout->cx, page.width, 4);
  if (const std::optional<TemplateFont> sheetFont = PropertySheetFont()) {
    const CharMetrics sheet = MeasureFont(sheetFont);
    size->cy = MulDiv(MulDiv(layout->cy, sheet.height, 8), page.tmHeight, sheet.tmHeight);
  } else {
    size->cy = MulDiv(layout->cy, page.height, 8);
  }
  return S_OK;
}
