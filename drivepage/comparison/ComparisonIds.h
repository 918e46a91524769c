// Texts of the comparison thread in the plug-in's language resources.
#pragma once
#include "kpl/win32.h"

inline constexpr UINT kMsgDriveStateOffline = 8049;
inline constexpr UINT kMsgDriveStateOnline = 8050;
inline constexpr UINT kMsgOnlineTreeFailed = 8070;
inline constexpr UINT kMsgOfflineTreeFailed = 8071;
inline constexpr UINT kMsgDriveMatchFailed = 8072;
inline constexpr UINT kMsgCommModuleFailed = 8073;
inline constexpr UINT kMsgIoDataFailed = 8074;
inline constexpr UINT kMsgPortDevicesFailed = 8075;
inline constexpr UINT kMsgCcvDataFailed = 8076;
inline constexpr UINT kMsgDriveStateUnreadable = 8113;
inline constexpr UINT kMsgDriveFaulted = 8132;
inline constexpr UINT kMsgNoOnlineDrive = 8147;
inline constexpr UINT kMsgOnlineTreeNotLoaded = 8148;
inline constexpr UINT kMsgOnlineDriveUnreadable = 8149;
inline constexpr UINT kMsgOnlineCommPortUnreadable = 8150;
inline constexpr UINT kMsgDriveRefusesLoad = 8191;
inline constexpr UINT kMsgBrowserFailed = 8284;
inline constexpr UINT kMsgBrowserCancelled = 8285;
inline constexpr UINT kMsgBrowserNotCreated = 8286;
inline constexpr UINT kMsgNoDrivePath = 8287;
inline constexpr UINT kMsgFailureCaption = 8154;
inline constexpr UINT kMsgFailureUnknown = 8155;
inline constexpr UINT kMsgDownloadBlockedNvs = 8192;
inline constexpr UINT kMsgDownloadBlockedRunning = 8193;
inline constexpr UINT kMsgLanguageFailed = 8213;
inline constexpr UINT kMsgPortsSynchronised = 8251;
inline constexpr UINT kMsgPortsSynchronisedCaption = 8252;
inline constexpr UINT kMsgCommModuleMatchFailed = 9043;
// A step of the comparison whose work is not built yet.
inline constexpr UINT kMsgStepNotAvailable = 8960;
