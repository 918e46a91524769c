// The message box functions of the module definition plug-in (its own boxes, see PVMsgBoxDlgTemplate.h). A help
// id of 0x30001 or more adds the Help button. Each answers the id of the button pressed, or -1 when the box
// could not be built.
#pragma once
#include "host/PanelFramework.h"
#include "kpl/win32.h"

// The box is counted as a modal dialog of `manager` while it runs, and registered with it while it is open.
int PVMessageBoxWithManager(IPVDlgManager* manager, HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, UINT helpId,
                            LPCWSTR helpFile);
int PVMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, UINT helpId, LPCWSTR helpFile);
