// Class and interface ids of the drive database server's objects, and the server's own failure codes.
// Class and interface ids of one object are often adjacent numbers in either order: copy them exactly.
#pragma once
#include "kpl/com.h"

namespace drivedb {
// Every id written with a short first group ends in -B8AF-11D3-9495-0060B0F8E92E.
#define KPL_QX_ID(first) "{" first "-B8AF-11D3-9495-0060B0F8E92E}"
}  // namespace drivedb

// Class ids.
inline constexpr CLSID CLSID_QXDriveDBManager = kpl::com::GuidLiteral(KPL_QX_ID("60BA09B6"));
// KPL_QX_ID joins adjacent string literals, so its argument must itself be a literal: "60BA09B8"
// gives "{60BA09B8-B8AF-11D3-9495-0060B0F8E92E}". Being inline constexpr, the constant can sit in
// a header that many sources include and still be one object.
inline constexpr CLSID CLSID_QXDriveSchemaManager = kpl::com::GuidLiteral(KPL_QX_ID("60BA09B8"));
inline constexpr CLSID CLSID_QXDriveParameter = kpl::com::GuidLiteral(KPL_QX_ID("60BA09BA"));
// Here the interface id is one below the class id (09D8 and 09D7), while the parameter pair above
// runs upwards (09BA and 09BB). The pairs between 09D3 and 09E2 run downwards; the other
// short-form pairs run upwards. CLSID and IID are both GUID types in COM, so a swapped pair still
// compiles and fails only when the object is requested.
inline constexpr CLSID CLSID_QXDriveVirtualParameter = kpl::com::GuidLiteral(KPL_QX_ID("60BA09D8"));
inline constexpr CLSID CLSID_QXDrivePeerCommunication01 = kpl::com::GuidLiteral(KPL_QX_ID("60BA09CB"));
inline constexpr CLSID CLSID_QXPortValidation = kpl::com::GuidLiteral(KPL_QX_ID("60BA09DE"));
inline constexpr CLSID CLSID_QXDriveControlWithGenericStreamAccess = kpl::com::GuidLiteral(KPL_QX_ID("60BA09D4"));
inline constexpr CLSID CLSID_QXDriveDiagnosticItem = kpl::com::GuidLiteral(KPL_QX_ID("60BA09CF"));
inline constexpr CLSID CLSID_QXRatingTable = kpl::com::GuidLiteral(KPL_QX_ID("60BA09E2"));
// The second group of digits matters: 0ADB is this class, while 09DB is the interface of the
// diagram wrapper.
inline constexpr CLSID CLSID_QXDriveCompare = kpl::com::GuidLiteral(KPL_QX_ID("60BA0ADB"));
inline constexpr CLSID CLSID_QXDrivePathBrowser = kpl::com::GuidLiteral(KPL_QX_ID("60BA09CD"));
inline constexpr CLSID CLSID_QXOfflineFileInterface = kpl::com::GuidLiteral(KPL_QX_ID("60BA09E0"));
inline constexpr CLSID CLSID_QXDriveFileGroup = kpl::com::GuidLiteral(KPL_QX_ID("60BA09C1"));
inline constexpr CLSID CLSID_QXDriveFileOperations = kpl::com::GuidLiteral(KPL_QX_ID("60BA09C3"));
inline constexpr CLSID CLSID_WizardBrowseGantrell = kpl::com::GuidLiteral(KPL_QX_ID("60BA09D6"));
inline constexpr CLSID CLSID_QXDriveDiagramWrapper = kpl::com::GuidLiteral(KPL_QX_ID("60BA09DC"));
inline constexpr CLSID CLSID_QXDriveProperties = kpl::com::GuidLiteral(KPL_QX_ID("60BA0A7D"));
inline constexpr CLSID CLSID_QXDriveParmProperties = kpl::com::GuidLiteral(KPL_QX_ID("60BA0A84"));
inline constexpr CLSID CLSID_QXDriveAlarm = kpl::com::GuidLiteral(KPL_QX_ID("60BA0A8B"));
inline constexpr CLSID CLSID_QXDriveNVS = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AA7"));
inline constexpr CLSID CLSID_QXDriveDataLinks = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AD2"));
inline constexpr CLSID CLSID_QXFennick = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AF1"));
inline constexpr CLSID CLSID_QXDriveVeltrane = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AF9"));
inline constexpr CLSID CLSID_QXDeviceFNKAccess = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AFC"));
// This id does not share the common ending, so it is written in full. Its interface id is
// unrelated too, and neither can be worked out from the other.
inline constexpr CLSID CLSID_QXAdcAuditorWizardWrapper =
    kpl::com::GuidLiteral("{F24B04BA-04DC-4BC0-BA9A-DA5512C915D8}");
inline constexpr CLSID CLSID_QXDriveNotifier = kpl::com::GuidLiteral(KPL_QX_ID("60BA0AC3"));
inline constexpr CLSID CLSID_QXDriveStatusServer = kpl::com::GuidLiteral(KPL_QX_ID("60BA09BC"));

// Interface ids (the interfaces themselves are declared in DriveDbCore.h, DriveDbPorts.h, DriveDbTools.h).
#define KPL_QX_IID_IQXDriveDBManager KPL_QX_ID("60BA09B7")
// These ids are macros giving string literals, not constants, so that a declaration such as
// KPL_DECLARE_UUID can take the text. The IID_ constants are then read back from the interface
// with KPL_UUIDOF, which leaves each interface id spelled in one place.
#define KPL_QX_IID_IQXDriveSchemaManager KPL_QX_ID("60BA09B9")
#define KPL_QX_IID_IQXDriveParameter KPL_QX_ID("60BA09BB")
#define KPL_QX_IID_IQXDriveVirtualParameter KPL_QX_ID("60BA09D7")
#define KPL_QX_IID_IQXDrivePeerCommunication01 KPL_QX_ID("60BA09CC")
#define KPL_QX_IID_IQXPortValidation KPL_QX_ID("60BA09DD")
#define KPL_QX_IID_IQXDriveControlWithGenericStreamAccess KPL_QX_ID("60BA09D3")
// The pair crosses a hexadecimal digit: the class is 09CF, so one above it is 09D0.
#define KPL_QX_IID_IQXDriveDiagnosticItem KPL_QX_ID("60BA09D0")
#define KPL_QX_IID_IQXRatingTable KPL_QX_ID("60BA09E1")
#define KPL_QX_IID_IQXDriveCompare KPL_QX_ID("60BA0ADC")
#define KPL_QX_IID_IQXDrivePathBrowser KPL_QX_ID("60BA09CE")
#define KPL_QX_IID_IQXOfflineFileInterface KPL_QX_ID("60BA09DF")
#define KPL_QX_IID_IQXDriveFileGroup KPL_QX_ID("60BA09C2")
#define KPL_QX_IID_IQXDriveFileOperations KPL_QX_ID("60BA09C4")
#define KPL_QX_IID_IWizardBrowseGantrell KPL_QX_ID("60BA09D5")
#define KPL_QX_IID_IQXDriveDiagramWrapper KPL_QX_ID("60BA09DB")
#define KPL_QX_IID_IQXDriveProperties KPL_QX_ID("60BA0A7E")
#define KPL_QX_IID_IQXDriveParmProperties KPL_QX_ID("60BA0A85")
#define KPL_QX_IID_IQXDriveAlarm KPL_QX_ID("60BA0A8C")
#define KPL_QX_IID_IQXDriveNVS KPL_QX_ID("60BA0AA8")
#define KPL_QX_IID_IQXDriveDataLinks KPL_QX_ID("60BA0AD3")
#define KPL_QX_IID_IQXFennick KPL_QX_ID("60BA0AF2")
#define KPL_QX_IID_IQXDriveVeltrane KPL_QX_ID("60BA0AFA")
#define KPL_QX_IID_IQXDeviceFNKAccess KPL_QX_ID("60BA0AFD")
// Spelled with its braces because it does not pass through KPL_QX_ID, which would add them.
#define KPL_QX_IID_IQXAdcAuditorWizardWrapper "{C81B6A16-1494-4CCE-BBAC-A92BFE590824}"
#define KPL_QX_IID_IQXDriveStatusServer KPL_QX_ID("60BA09BD")

// The server's own failure codes (facility ITF, outside the host's range).
#define DDB_E_NO_DATABASE KPL_HR(0x80041001)  // no database matches the identity (after the host rules)
// 0x80041002 splits into the failure bit, facility 4 (ITF) and code 0x1002, so FAILED() is true
// for it. COM leaves the meaning of ITF codes to the interface that returns them, so read this
// value only on results from this server's objects.
#define DDB_E_COMM KPL_HR(0x80041002)         // the device does not answer
#define DDB_E_CIP KPL_HR(0x80041003)          // the device answered a CIP error
#ifndef RPC_E_WRONG_THREAD
// A standard COM code, defined here only if no header included earlier has done so; the guard
// avoids a second definition. The test control's RefuseForeignThreads makes calls from a thread
// other than the object's creator answer it.
#define RPC_E_WRONG_THREAD KPL_HR(0x8001010E)
#endif
