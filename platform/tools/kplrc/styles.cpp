// Style names and their values.
#include "styles.h"

#include <map>

namespace kplrc {
namespace {

// Maps names to values in one direction only, since many names share a value: WS_GROUP and
// WS_MINIMIZEBOX are both 0x00020000, and what the bit means depends on the window. Nothing here
// ties a prefix to a control class, so an ES_ name is accepted on a button too.
const std::map<std::string, uint32_t>& Styles() {
  // Not every entry is a single bit. Some are combinations: WS_CAPTION is WS_BORDER | WS_DLGFRAME,
  // DS_SHELLFONT is DS_SETFONT | DS_FIXEDSYS (0x40 + 0x08), and LBS_STANDARD is LBS_NOTIFY |
  // LBS_SORT | WS_VSCROLL | WS_BORDER. Others are numbered kinds, such as the button types from
  // 0x0 to 0xB, of which a source should name one: BS_DEFPUSHBUTTON|BS_CHECKBOX is 1 | 2 = 3,
  // which is BS_AUTOCHECKBOX. A name entered twice would keep its first value without an error, as
  // std::map ignores the later duplicate.
  static const std::map<std::string, uint32_t> table = {
      // Windows.
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      // Dialogs.
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
      {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
      {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      // Buttons.
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300},
      {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000},
      {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      // Edits.
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      // Statics.
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
      {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400},
      {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000}, {"SS_WORDELLIPSIS", 0xC000},
      // List boxes.
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
      // Combo boxes.
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
      {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
      // Scroll bars.
      {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
      // Trees.
      {"TVS_HASBUTTONS", 0x1}, {"TVS_HASLINES", 0x2}, {"TVS_LINESATROOT", 0x4}, {"TVS_EDITLABELS", 0x8},
      {"TVS_DISABLEDRAGDROP", 0x10}, {"TVS_SHOWSELALWAYS", 0x20}, {"TVS_CHECKBOXES", 0x100},
      {"TVS_TRACKSELECT", 0x200}, {"TVS_FULLROWSELECT", 0x1000}, {"TVS_NOSCROLL", 0x2000},
      // Spin buttons.
      {"UDS_WRAP", 0x1}, {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_ALIGNLEFT", 0x8},
      {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
      // Progress bars and animations.
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4},
      {"ACS_CENTER", 0x1}, {"ACS_TRANSPARENT", 0x2}, {"ACS_AUTOPLAY", 0x4}, {"ACS_TIMER", 0x8},
  };
  return table;
}

// Kept apart from Styles() because extended styles are a separate 32-bit value that reuses the
// same bits: WS_EX_TOPMOST and DS_FIXEDSYS are both 0x8.
const std::map<std::string, uint32_t>& ExStyles() {
  // Built on the first call and kept for the rest of the run, so the reference handed out stays
  // valid.
  static const std::map<std::string, uint32_t> table = {
      {"WS_EX_DLGMODALFRAME", 0x1},    {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
      {"WS_EX_ACCEPTFILES", 0x10},     {"WS_EX_TRANSPARENT", 0x20},   {"WS_EX_MDICHILD", 0x40},
      {"WS_EX_TOOLWINDOW", 0x80},      {"WS_EX_WINDOWEDGE", 0x100},   {"WS_EX_CLIENTEDGE", 0x200},
      {"WS_EX_CONTEXTHELP", 0x400},    {"WS_EX_RIGHT", 0x1000},       {"WS_EX_RTLREADING", 0x2000},
      {"WS_EX_LEFTSCROLLBAR", 0x4000}, {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000},
      {"WS_EX_APPWINDOW", 0x40000},
  };
  return table;
}

// The match is exact and case-sensitive. Success has to be read from the return value and not from
// *value, because names such as WS_OVERLAPPED and BS_PUSHBUTTON are known and stand for 0.
bool Find(const std::map<std::string, uint32_t>& table, const std::string& name, uint32_t* value) {
  auto it = table.find(name);
  // *value is left as it was for an unknown name.
  if (it == table.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace

// Has the signature that Line::Flags expects of its lookup, so it can be passed there directly; a
// false return becomes an "unknown ... name" error at the source line.
bool StyleValue(const std::string& name, uint32_t* value) { return Find(Styles(), name, value); }
// A WS_EX_ name is found only here and a plain style only in StyleValue, so a name used with the
// wrong lookup is reported instead of setting an unrelated bit.
bool ExStyleValue(const std::string& name, uint32_t* value) { return Find(ExStyles(), name, value); }

}  // namespace kplrc
