// Texts of the page-driven comparison in the plug-in's language resources (besides the comparison thread's).
#pragma once
#include "common/AddressAssignment.h"
#include "kpl/win32.h"

inline constexpr UINT kMsgModuleNotReady = 191;
inline constexpr UINT kCaptionInitializing = 197;
inline constexpr UINT kCaptionVerifyingConfiguration = 198;
inline constexpr UINT kMsgUserCancelled = 208;
// Locating the drive online.
inline constexpr UINT kMsgAddressDiffers = 192;
inline constexpr UINT kCaptionLocatingDrive = 202;
inline constexpr UINT kCaptionLoadingDrive = 203;
inline constexpr UINT kCaptionCheckingAddress = 204;
inline constexpr UINT kMsgAddressNotChecked = 207;
inline constexpr UINT kMsgNoProjectDrivePath = 8297;
// Datalinks and static assembly: a link that is not set.
inline constexpr UINT kMsgLinkDisabled = 183;
// The adapter was not reset, so the enables it uses stay different.
inline constexpr UINT kMsgAdapterNotBack = 8036;
inline constexpr UINT kMsgAdapterResetDeclined = 8037;
// A question of the run that no page could show.
inline constexpr UINT kMsgQuestionNotShown = 8961;
// Verifying the configuration and the drive's data.
inline constexpr UINT kCaptionVerifyingData = 205;
inline constexpr UINT kMsgEnglishDatabaseMissing = 206;
inline constexpr UINT kMsgDriveOfAnotherType = 8089;
inline constexpr UINT kMsgDriveRevisionDiffers = 8296;       // project revision text, drive revision text
inline constexpr UINT kMsgDriveConfigurationDiffers = 9037;  // project text, drive text
// The communication module and the I/O connection.
inline constexpr UINT kMsgCommModuleOfAnotherType = 8080;
inline constexpr UINT kMsgCommPortDeviceDiffers = 8088;
inline constexpr UINT kCaptionVerifyingIOConnection = 8127;
// Reading the port devices and correcting their differences.
inline constexpr UINT kCaptionReadingPorts = 199;
inline constexpr UINT kMsgReadingPortDevice = 200;         // port, drive type text
inline constexpr UINT kCaptionCorrectingDifferences = 201;
inline constexpr UINT kMsgWritingPortDevice = 209;         // port, drive type text
inline constexpr UINT kMsgNoCorrectionChosen = 8962;
inline constexpr UINT kMsgDownloadWarningAtPort = 32132;   // port
