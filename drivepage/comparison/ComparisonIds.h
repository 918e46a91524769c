// Texts of the comparison thread in the plug-in's language resources.
#pragma once
#include "common/OnlineTreeFailure.h"
#include "drivedb/DriveDbIds.h"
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
// A drive answered at the drive path, but the drive database has no database for its identity.
inline constexpr UINT kMsgNoDatabaseForOnlineDrive = 8038;
// Why the drive online could not be read into an instance of the drive database server.
inline UINT OnlineInstanceFailure(HRESULT hr) {
  return hr == DDB_E_NO_DATABASE ? kMsgNoDatabaseForOnlineDrive : kMsgNoOnlineDrive;
}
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
// The drive's identity, state and language.
inline constexpr UINT kMsgProjectFamilyUnreadable = 8151;
inline constexpr UINT kMsgNoProjectDrive = 8152;
inline constexpr UINT kMsgCodeNeedsProjectDrive = 8160;
inline constexpr UINT kMsgProjectDriveMissing = 8161;
inline constexpr UINT kMsgDriveFamilyUnreadable = 8253;
inline constexpr UINT kMsgProjectConfigUnreadable = 8255;
inline constexpr UINT kMsgDriveConfigUnreadable = 8256;
inline constexpr UINT kMsgProjectTypeTextUnreadable = 8257;
inline constexpr UINT kMsgDriveTypeTextUnreadable = 8258;
inline constexpr UINT kMsgDriveTypeDiffers = 8259;
inline constexpr UINT kMsgProjectMajorUnreadable = 8260;
inline constexpr UINT kMsgProjectMinorUnreadable = 8261;
inline constexpr UINT kMsgDriveRevisionUnreadable = 8262;
inline constexpr UINT kMsgProjectRevisionUnreadable = 8263;
inline constexpr UINT kMsgRevisionCancelled = 8264;
inline constexpr UINT kMsgDriveMajorUnreadable = 8265;
inline constexpr UINT kMsgDriveMinorUnreadable = 8266;
inline constexpr UINT kMsgDriveLanguageUnreadable = 8268;
inline constexpr UINT kMsgProjectRatingUnreadable = 8269;
inline constexpr UINT kMsgDriveRatingUnreadable = 8270;
inline constexpr UINT kMsgProjectConfigTextUnreadable = 8271;
inline constexpr UINT kMsgDriveConfigTextUnreadable = 8272;
inline constexpr UINT kMsgConfigCancelled = 8273;
inline constexpr UINT kMsgProjectRatingOptionsUnreadable = 8275;
inline constexpr UINT kMsgDriveRatingOptionsUnreadable = 8276;
inline constexpr UINT kMsgProjectRatingText1Unreadable = 8277;
inline constexpr UINT kMsgDriveRatingText1Unreadable = 8278;
inline constexpr UINT kMsgProjectRatingText3Unreadable = 8279;
inline constexpr UINT kMsgRatingTextUnreadable = 8280;
inline constexpr UINT kMsgProjectDriveNotRecreated = 8281;
inline constexpr UINT kMsgRatingCancelled = 8085;
// The names of the workstation's languages.
inline constexpr UINT kMsgLanguageEnglish = 8222;
inline constexpr UINT kMsgLanguageFrench = 8223;
inline constexpr UINT kMsgLanguageSpanish = 8224;
inline constexpr UINT kMsgLanguageItalian = 8225;
inline constexpr UINT kMsgLanguageGerman = 8226;
inline constexpr UINT kMsgLanguagePortuguese = 8227;
inline constexpr UINT kMsgLanguageJapanese = 8228;
inline constexpr UINT kMsgLanguageKorean = 8229;
inline constexpr UINT kMsgLanguageChinese = 8230;
// The connected communication module.
inline constexpr UINT kMsgMultiDriveSuffix = 128;
inline constexpr UINT kMsgModuleRevisionAutoConfig = 175;
inline constexpr UINT kMsgModuleMovedWithAutoConfig = 172;
inline constexpr UINT kMsgModuleRevisionWithAutoConfig = 174;
inline constexpr UINT kMsgPortNumber = 8165;
// The port differences box and its lines.
inline constexpr UINT kMsgPortDifferences = 176;
inline constexpr UINT kMsgPortConfigLine = 8291;
inline constexpr UINT kMsgPortRatingLine = 8292;
inline constexpr UINT kMsgNoDeviceAtPort = 8293;
inline constexpr UINT kMsgPortStatusLine = 8294;
inline constexpr UINT kMsgPortRevisionLine = 8295;
// The multi-drive upload emptied a port of the project and could not fill it.
inline constexpr UINT kMsgPeripheralsPartlyUploaded = 8976;
// The static assemblies of the drive with an embedded controller.
inline constexpr UINT kMsgAssemblyMotionControl = 138;
inline constexpr UINT kMsgAssemblyPositionControl = 139;
inline constexpr UINT kMsgAssemblySpeedControl = 140;
inline constexpr UINT kMsgAssemblyUnrecognized = 141;
inline constexpr UINT kMsgAssemblyUserDefined1 = 142;
inline constexpr UINT kMsgAssemblyUserDefined2 = 143;
