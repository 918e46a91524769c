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
inline constexpr UINT kMsgAddressCheckFailed = 207;
inline constexpr UINT kMsgIoDataFailed = 8074;
// The I/O configuration not compared for a cause the run knows: the drive's communication module missing in the
// project or at the drive's port (its datalink enables are compared with the datalinks), a datalink list of the
// project or of the drive that could not be read.
inline constexpr UINT kMsgIoNoProjectCommModule = 8077;
inline constexpr UINT kMsgIoNoDriveCommModule = 8078;
inline constexpr UINT kMsgIoProjectListUnreadable = 8082;
inline constexpr UINT kMsgIoDriveListUnreadable = 8087;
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
// The port devices differ in a project that refuses the drive's values and devices.
inline constexpr UINT kMsgPortsProjectRefuses = 8274;
// The drive's communication module at another, free port: OK moves the project's module there.
inline constexpr UINT kMsgMoveCommModule = 8254;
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

// The instructions of the I/O differences dialogs: information only, nothing differs, and the cases where the
// drive's non-volatile storage refuses downloads or the running drive does (online, upload allowed, neither).
inline constexpr UINT kMsgIoInformationOnly = 8168;
inline constexpr UINT kMsgIoNoDifferences = 8176;
inline constexpr UINT kMsgIoNvsRefusesOnline = 8203, kMsgIoNvsRefusesUpload = 8204, kMsgIoNvsRefusesNeither = 8033;
inline constexpr UINT kMsgIoRunningOnline = 8201, kMsgIoRunningUpload = 8202, kMsgIoRunningNeither = 8034;
// ChooseMessageText's six texts when only the datalinks differ.
inline constexpr UINT kMsgIoLinksOnly[6] = {8141, 8174, 8142, 8144, 8153, 8175};
// The static assembly dialog's instructions.
inline constexpr UINT kMsgLinksInformationOnly = 8177;
inline constexpr UINT kMsgLinksNoDifferences = 8180;
inline constexpr UINT kMsgLinksCannotDownload = 8028;
inline constexpr UINT kMsgLinksRunningRefusesDownload = 8199;
inline constexpr UINT kMsgLinksOnlineDownload = 8178;
inline constexpr UINT kMsgLinksLinkedTwice = 8029;
inline constexpr UINT kMsgLinksStopToDownload = 8030;
inline constexpr UINT kMsgLinksDownloadOnly = 8031;
inline constexpr UINT kMsgLinksUploadRunning = 8200;
inline constexpr UINT kMsgLinksUploadOrDownload = 8179;
inline constexpr UINT kMsgLinksUploadOnly = 8032;

// The mismatch message dialogs: the drive's type, revision, communication module, connection port, state,
// configuration, active configuration, language, network node and static assembly; "ChangeProject" asks to take
// the drive's value, "Redefine" sends the user to the module definition.
inline constexpr UINT kCloseText = 8162;
inline constexpr UINT kMsgDriveTypeOnline = 8080, kMsgDriveTypeAtPath = 8081;
inline constexpr UINT kMsgRevisionDiffers = 8083, kMsgRevisionChangeProject = 8112, kMsgRevisionRedefine = 8159;
inline constexpr UINT kMsgCommModuleDiffers = 8088;
inline constexpr UINT kMsgConnectionPortOnline = 8089, kMsgConnectionPortOffline = 9006;
inline constexpr UINT kMsgDriveStateFaulted = 8191, kMsgDriveStateInitial = 8187, kMsgDriveStateRunning = 8188;
inline constexpr UINT kMsgDriveStateNoDownload = 8189, kMsgDriveStateNoComparison = 8190;
inline constexpr UINT kMsgConfigurationDiffers = 9036, kMsgConfigurationChangeProject = 8026;
inline constexpr UINT kMsgConfigurationRedefine = 58115;
inline constexpr UINT kMsgActiveConfigurationDiffers = 8027;
inline constexpr UINT kMsgLanguageCannotChange = 8218, kMsgLanguageChangeDrive = 8212, kMsgLanguageNotOffered = 8219;
inline constexpr UINT kMsgNodeDiffers = 8249, kMsgNodeChangeProject = 8248, kMsgNodeRedefine = 8247;
inline constexpr UINT kMsgConfiguredAddressDiffers = 8267;
// A line of that message: "NAME: project X, drive Y" with " (in use Z)", and the names of the addresses.
inline constexpr UINT kMsgAddressLine = 8309, kMsgAddressInUse = 8310;
inline constexpr UINT kMsgAddressNameIP = 8311, kMsgAddressNameMask = 8312, kMsgAddressNameGateway = 8313,
                      kMsgAddressNameNode = 8314, kMsgAddressNameAssignment = 8315;
inline constexpr UINT kMsgAssemblyNoDownload = 8194, kMsgAssemblyProjectOnly = 8196;
inline constexpr UINT kMsgAssemblyDiffers = 8145, kMsgAssemblyTakeOver = 8146;
