// The drive database server's path browser, files, wizards, tool dialogs, notifier and status server.
// Methods stand in slot order. Modal tools take the application's main window, modeless ones the page window
// to which they post their messages.
#pragma once
#include <cstdint>

#include "drivedb/DriveDbIds.h"

struct IQXDrivePathBrowser;
struct IQXOfflineFileInterface;
struct IQXDriveFileGroup;
struct IQXDriveFileOperations;
struct IWizardBrowseGantrell;
struct IQXDriveDiagramWrapper;
struct IQXDriveProperties;
struct IQXDriveParmProperties;
struct IQXDriveAlarm;
struct IQXDriveNVS;
struct IQXDriveDataLinks;
struct IQXFennick;
struct IQXDriveVeltrane;
struct IQXDeviceFNKAccess;
struct IQXAdcAuditorWizardWrapper;
struct IQXDriveNotifier;
struct IQXDriveStatusServer;
KPL_DECLARE_UUID(IQXDrivePathBrowser, KPL_QX_IID_IQXDrivePathBrowser);
KPL_DECLARE_UUID(IQXOfflineFileInterface, KPL_QX_IID_IQXOfflineFileInterface);
KPL_DECLARE_UUID(IQXDriveFileGroup, KPL_QX_IID_IQXDriveFileGroup);
KPL_DECLARE_UUID(IQXDriveFileOperations, KPL_QX_IID_IQXDriveFileOperations);
KPL_DECLARE_UUID(IWizardBrowseGantrell, KPL_QX_IID_IWizardBrowseGantrell);
KPL_DECLARE_UUID(IQXDriveDiagramWrapper, KPL_QX_IID_IQXDriveDiagramWrapper);
KPL_DECLARE_UUID(IQXDriveProperties, KPL_QX_IID_IQXDriveProperties);
KPL_DECLARE_UUID(IQXDriveParmProperties, KPL_QX_IID_IQXDriveParmProperties);
KPL_DECLARE_UUID(IQXDriveAlarm, KPL_QX_IID_IQXDriveAlarm);
KPL_DECLARE_UUID(IQXDriveNVS, KPL_QX_IID_IQXDriveNVS);
KPL_DECLARE_UUID(IQXDriveDataLinks, KPL_QX_IID_IQXDriveDataLinks);
KPL_DECLARE_UUID(IQXFennick, KPL_QX_IID_IQXFennick);
KPL_DECLARE_UUID(IQXDriveVeltrane, KPL_QX_IID_IQXDriveVeltrane);
KPL_DECLARE_UUID(IQXDeviceFNKAccess, KPL_QX_IID_IQXDeviceFNKAccess);
KPL_DECLARE_UUID(IQXAdcAuditorWizardWrapper, KPL_QX_IID_IQXAdcAuditorWizardWrapper);
// The notifier is called through IUnknown by table position: its interface id is IUnknown's.
KPL_DECLARE_UUID(IQXDriveNotifier, "{00000000-0000-0000-C000-000000000046}");
KPL_DECLARE_UUID(IQXDriveStatusServer, KPL_QX_IID_IQXDriveStatusServer);

struct IQXDrivePathBrowser : IUnknown {
  // S_OK + path = chosen; S_OK + "" = closed; E_FAIL with *detail E_INVALIDARG or E_FAIL = cancelled/invalid.
  STDMETHOD(GetCompletePathToTargetHWND)(LONG hwnd, BSTR* path, BSTR* second, LONG* detail, LONG one1,
                                         LONG one2) PURE;
};

struct IQXOfflineFileInterface : IUnknown {
  // The path of a device-information XML (with an element FamilyText) for a database file.
  STDMETHOD(GetDeviceInfo_New)(BSTR databaseFile, BSTR* location) PURE;
};

// Created and released by the page; no operation is used.
struct IQXDriveFileGroup : IUnknown {};

struct IQXDriveFileOperations : IUnknown {
  STDMETHOD(ExportOldKRTM32File)(LONG si, BSTR path) PURE;
  STDMETHOD(ExportSkelbrookFile)(LONG si, BSTR path) PURE;
  STDMETHOD(ExportCSFFile)(LONG si, BSTR path) PURE;
  STDMETHOD(ExportCSVFile)(LONG si, BSTR path) PURE;
  // A drive file that CreateSchemaInstance kind 5 loads; the instance's kind-2 path becomes the file.
  STDMETHOD(SaveUserDataFile)(LONG si, BSTR path) PURE;
};

struct IWizardBrowseGantrell : IUnknown {
  STDMETHOD(Load)() PURE;
  STDMETHOD(SetLocale)(LONG lcid) PURE;
  // Fields each followed by 0x1F: version, count, then per wizard AssyFile, ClassName, Description, Operation.
  STDMETHOD(GetListOfWizards)(LONG si, LONG three, LONG zero, BSTR* list) PURE;
  // *result 1 when a wizard was chosen.
  STDMETHOD(ListWizardsHWND)(LONG hwnd, LONG si, LONG three, LONG zero1, LONG zero2, BSTR* assyFile,
                             BSTR* className, BSTR* description, LONG* result) PURE;
  STDMETHOD(LaunchWizardHWND)(LONG hwnd, LONG si, BSTR assyFile, BSTR className, LONG zero, LONG* result) PURE;
};

struct IQXDriveDiagramWrapper : IUnknown {
  STDMETHOD(Initialize)(LONG si, LONG workingSi, LONG zero) PURE;
  STDMETHOD(HasDiagrams)(LONG port, LONG* has) PURE;
  STDMETHOD(SetLocale)(LONG lcid) PURE;
  STDMETHOD(SetSchemaInstance)(LONG workingSi) PURE;
  STDMETHOD(SetTitle)(BSTR moduleName) PURE;
  // Modeless; posts 0x8316 to the window when closed.
  STDMETHOD(Open)(LONG hwnd) PURE;
  STDMETHOD(Close)() PURE;
};

struct IQXDriveProperties : IUnknown {
  // *result 2 = cancelled; the in/out values carry the user's changes. Page flags: 0x01 hide General, 0x02 hide
  // Component details, 0x04 Status, 0x08 Attributes, 0x10 Process display.
  STDMETHOD(OpenDrivePropertiesDlg)(LONG si, LONG workingSi, LONG port, LONG pageFlags, LONG mode, LONG hwnd,
                                    BSTR title, SAFEARRAY* keyingChoices, LONG* keyingChoice, LONG adcMode,
                                    LONG* adcEnabled, LONG notHostDevice, LONG* failDriveConnection,
                                    LONG* safetyValue, LONG* result) PURE;
  // Port validation XML of a move or replacement made in the dialog, "" when none.
  STDMETHOD(GetResultText)(BSTR* text) PURE;
};

struct IQXDriveParmProperties : IUnknown {
  STDMETHOD(EditParameter)(LONG si, LONG workingSi, LONG parameter) PURE;
  STDMETHOD(EditVirtualParameter)(LONG si, LONG workingSi, LONG parameter) PURE;
  // Modeless; posts 0x8315 to the window.
  STDMETHOD(OpenParameterList)(LONG si, LONG workingSi, LONG fileNumber, LONG groupNumber, LONG one,
                               BSTR moduleName, BSTR projectPath, LONG one2, LONG hwnd) PURE;
  STDMETHOD(OpenSecondDataTable)(LONG si, LONG workingSi, LONG fileNumber, LONG groupNumber, LONG one,
                                 BSTR moduleName, BSTR projectPath, LONG one2, LONG hwnd) PURE;
  STDMETHOD(OpenDiagnosticItems)(LONG si, LONG workingSi, BSTR moduleName, BSTR projectPath, LONG one,
                                 LONG hwnd) PURE;
  STDMETHOD(SetEmbeddedConfiguration)(LONG value) PURE;
};

struct IQXDriveAlarm : IUnknown {
  STDMETHOD(OpenAlarmDlg)(LONG si, LONG zero, BSTR moduleName, LONG* result) PURE;
  STDMETHOD(OpenEventDlg)(LONG hostSi, LONG zero, BSTR moduleName, LONG port, LONG* result) PURE;
};

struct IQXDriveNVS : IUnknown {
  STDMETHOD(OpenNVSDlgModalParent)(LONG si, LONG zero, LONG* result, LONG hwnd, BSTR moduleName) PURE;
};

struct IQXDriveDataLinks : IUnknown {
  STDMETHOD(OpenDatalinkSetupDlg)(LONG si, LONG zero, LONG hwnd, LONG* result) PURE;
};

struct IQXFennick : IUnknown {
  STDMETHOD(TxqTitleOpenFennickSetupDlg)(LONG si, LONG zero, LONG hwnd, BSTR moduleName, LONG* result) PURE;
};

struct IQXDriveVeltrane : IUnknown {
  STDMETHOD(TxqOpenVeltraneSetupDlg)(LONG si, LONG zero, LONG hwnd, LONG* result) PURE;
};

// The embedded logic editor. The notification table is a 136-byte record carried as 68 UTF-16 units.
struct IQXDeviceFNKAccess : IUnknown {
  STDMETHOD(OpenEditor)(LONG si, BSTR notificationTable, LONG one) PURE;
  STDMETHOD(IsChanged)(LONG si, LONG* changed) PURE;
  STDMETHOD(GetState)(LONG si, LONG* state) PURE;
  STDMETHOD(GetResult)(LONG si, BSTR table, LONG* count, BSTR* text) PURE;
};

struct IQXAdcAuditorWizardWrapper : IUnknown {
  // `settings` in/out "port,enabled,shutdown,password;..." (holds passwords: never logged in clear).
  STDMETHOD(RunAuditor)(LONG hwnd, LONG workingSi, LONG workingSi2, LONG onlineSi, BSTR* settings,
                        LONG commModulePort, LONG readOnly, LONG* changed) PURE;
};

// One record of a notification: a parameter number, link sink or -1 for the device status; its value; the
// link source; two texts (text1 "FDBK" makes text2 the feedback text). Valid only during the callback.
struct QXNotifyRecord {
  LONG id;
  LONG value;
  LONG linkSource;
  BSTR text1;
  BSTR text2;
};
// (unused, SI, type, unused, the caller's context as given to Register, record count, records). Called from the
// notifier's own thread.
typedef void (*QXNotifyCallback)(int32_t unused1, int32_t si, int32_t type, int32_t unused2, intptr_t context,
                                 int32_t count, const QXNotifyRecord* records);

// Requests are 52-byte records carried as BSTRs of 26 units: count (4), then SI (4) and 20 zero bytes, then 24
// zero bytes.
struct IQXDriveNotifier : IUnknown {
  STDMETHOD(Register)(IUnknown* statusServer, intptr_t context, QXNotifyCallback callback, BSTR request) PURE;
  STDMETHOD(Unregister)() PURE;
  STDMETHOD(AddAdviseReq)(BSTR request) PURE;
  STDMETHOD(RemoveAdviseReq)(BSTR request) PURE;
  STDMETHOD(Start)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(StartDeviceStatusUpdate)(LONG hostSi) PURE;
  STDMETHOD(StopDeviceStatusUpdate)(LONG hostSi) PURE;
};

// Only handed to the notifier's Register.
struct IQXDriveStatusServer : IUnknown {};

inline constexpr IID IID_IQXDrivePathBrowser = KPL_UUIDOF(IQXDrivePathBrowser);
inline constexpr IID IID_IQXOfflineFileInterface = KPL_UUIDOF(IQXOfflineFileInterface);
inline constexpr IID IID_IQXDriveFileGroup = KPL_UUIDOF(IQXDriveFileGroup);
inline constexpr IID IID_IQXDriveFileOperations = KPL_UUIDOF(IQXDriveFileOperations);
inline constexpr IID IID_IWizardBrowseGantrell = KPL_UUIDOF(IWizardBrowseGantrell);
inline constexpr IID IID_IQXDriveDiagramWrapper = KPL_UUIDOF(IQXDriveDiagramWrapper);
inline constexpr IID IID_IQXDriveProperties = KPL_UUIDOF(IQXDriveProperties);
inline constexpr IID IID_IQXDriveParmProperties = KPL_UUIDOF(IQXDriveParmProperties);
inline constexpr IID IID_IQXDriveAlarm = KPL_UUIDOF(IQXDriveAlarm);
inline constexpr IID IID_IQXDriveNVS = KPL_UUIDOF(IQXDriveNVS);
inline constexpr IID IID_IQXDriveDataLinks = KPL_UUIDOF(IQXDriveDataLinks);
inline constexpr IID IID_IQXFennick = KPL_UUIDOF(IQXFennick);
inline constexpr IID IID_IQXDriveVeltrane = KPL_UUIDOF(IQXDriveVeltrane);
inline constexpr IID IID_IQXDeviceFNKAccess = KPL_UUIDOF(IQXDeviceFNKAccess);
inline constexpr IID IID_IQXAdcAuditorWizardWrapper = KPL_UUIDOF(IQXAdcAuditorWizardWrapper);
inline constexpr IID IID_IQXDriveStatusServer = KPL_UUIDOF(IQXDriveStatusServer);
