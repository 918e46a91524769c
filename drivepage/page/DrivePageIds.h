// Numbers of the drive page: its template, controls, tool bar commands, resources and the drive database's device
// flags and attributes it reads (the drive model's codes are named in services/DriveModuleCodes.h).
#pragma once

namespace drivepage {

inline constexpr unsigned kPageTemplate = 101;

// ---- controls of template 101 ---------------------------------------------------------------------------------
inline constexpr int kDeviceTree = 1039;
inline constexpr int kDeviceImage = 1006;
inline constexpr int kStateText = 7500;
inline constexpr int kHintText = 7501;
inline constexpr int kHintIcon = 266;
inline constexpr int kModuleStatusText = 7502;
inline constexpr int kModuleStatusIcon = 267;
inline constexpr int kDeletePeripheralButton = 7553;
inline constexpr int kCorrelationStateText = 7556;
inline constexpr int kBusyAnimationPlace = 7558;
inline constexpr int kPaneFrame = 7536;
inline constexpr int kPaneSeparator = 7559;
// The device view's texts: the device's user text, name, description and rating, its port, kind, status and
// status alert.
inline constexpr int kDeviceViewUserText = 1041, kDeviceViewNameText = 1011, kDeviceViewDescriptionText = 1003,
                     kDeviceViewRatingText = 1030, kDeviceViewPortText = 1027, kDeviceViewKindText = 1028,
                     kDeviceViewStatusText = 1012, kDeviceViewAlertText = 1007;
// The same, in the order the data exchange binds them after 7500 and 1006.
inline constexpr int kDeviceTexts[] = {kDeviceViewNameText, kDeviceViewDescriptionText, kDeviceViewRatingText,
                                       kDeviceViewUserText, kDeviceViewPortText,        kDeviceViewKindText,
                                       kDeviceViewStatusText, kDeviceViewAlertText};

// ---- tool bar ---------------------------------------------------------------------------------------------------
inline constexpr unsigned kToolBarId = 0xE800;
inline constexpr unsigned kToolBarResource = 200;
inline constexpr unsigned kToolBarResourceAdcEnabled = 203;
inline constexpr int kCmdWizardBrowser = 32001;
inline constexpr int kCmdFaultEventAlarm = 32024;
inline constexpr int kCmdDownloadAll = 32051;
inline constexpr int kCmdDeviceProperties = 32053;
inline constexpr int kCmdUploadAll = 32054;
inline constexpr int kCmdCreateDatabase = 32111;
inline constexpr int kCmdEmbeddedLogic = 32118;
inline constexpr int kCmdAdcAuditor = 32125;
// The order in which EnableToolbar sets the buttons.
inline constexpr int kToolBarCommands[] = {kCmdDownloadAll, kCmdUploadAll,     kCmdDeviceProperties, kCmdFaultEventAlarm,
                                           kCmdWizardBrowser, kCmdEmbeddedLogic, kCmdCreateDatabase, kCmdAdcAuditor};
// A tool tip takes at most this many characters and the terminating zero.
inline constexpr int kToolTipBufferChars = 80;

// ---- icons and strings ------------------------------------------------------------------------------------------
inline constexpr int kIconModuleStatus = 9003;
inline constexpr int kIconHint = 9026;
inline constexpr unsigned kStrModuleStatusFaulted = 170;   // "%d": the port
inline constexpr unsigned kStrModuleStatusRunning = 171;   // "%d": the port
inline constexpr unsigned kStrNoWizards = 8022;
inline constexpr unsigned kStrBrowseAllWizards = 8020;
inline constexpr unsigned kStrWizardOfDevice = 8023;      // before the device's tree text in the all-devices menu
inline constexpr unsigned kStrWizardConfirmOffline = 8044;
inline constexpr unsigned kStrWizardConfirmOnline = 8045;
inline constexpr unsigned kStrWizardNoDescription = 8115;
inline constexpr unsigned kStrAlertCaption = 8205;
inline constexpr unsigned kStrWizardDuringAlert = 8208;
inline constexpr unsigned kStrDiagnosticsDuringAlert = 8206;
inline constexpr unsigned kStrParameterListDuringAlert = 8207;
inline constexpr unsigned kStrDiagramsDuringAlert = 8235;
inline constexpr unsigned kStrToolOpening = 8231;
inline constexpr unsigned kStrUploadChangedPortQuestion = 177;
inline constexpr unsigned kStrUploadChangedPortCaption = 8252;
// The device properties' online warning (caption 8252): "%s" the lines of what changes.
inline constexpr unsigned kStrPropertiesOnlineWarning = 32127;
inline constexpr unsigned kStrPropertiesKeyingChanged = 32124;
inline constexpr unsigned kStrPropertiesAdcEnabledChanged = 32125;
inline constexpr unsigned kStrPropertiesFaultActionChanged = 32126;
inline constexpr unsigned kStrPropertiesSafetyPasswordChanged = 32133;
// The auditor's settings the model refused (caption 8252): "%d" the port refused.
inline constexpr unsigned kStrAdcAuditNotApplied = 32134;
inline constexpr unsigned kStrAdcAuditPartlyApplied = 32135;
inline constexpr unsigned kStrWebUpdateAddress = 8390;
inline constexpr unsigned kStrLogicEditorOpen = 8243;
inline constexpr unsigned kStrDriveUnavailable = 8025;
inline constexpr unsigned kStrStateReset = 8039;
inline constexpr unsigned kStrStateOnline = 8040;
inline constexpr unsigned kStrRevisionInvalid = 8041;      // "%d", "%d": major and minor revision
inline constexpr unsigned kStrConfigurationInvalid = 8042;
inline constexpr unsigned kStrChangesPending = 8043;
inline constexpr unsigned kStrCardOnlyFormat = 8317;
inline constexpr unsigned kStrModelError = 8110;           // "%s": the error's text
inline constexpr unsigned kStrNoWorker = 8148;
inline constexpr unsigned kStrInformationCaption = 8209;
inline constexpr unsigned kStrDeactivateDuringComparison = 8210;
inline constexpr unsigned kStrNewModuleOnline = 8234;
inline constexpr unsigned kStrDiagramOpen = 8237;
inline constexpr unsigned kStrDriveGoneCaption = 8239;
inline constexpr unsigned kStrDriveGone = 8240;
// The comparison's states 1 to 9 show string 8122 + state; 8136 while it starts.
inline constexpr unsigned kStrComparisonStateBase = 8122;
inline constexpr unsigned kStrComparisonStarting = 8136;
inline constexpr unsigned kStrCreateDatabaseQuestion = 8157;
inline constexpr unsigned kStrCreateDatabaseUnknownQuestion = 8320;
inline constexpr unsigned kStrCreateDatabaseCaption = 8158;
inline constexpr unsigned kStrDatabaseAlreadyThere = 8305;
inline constexpr unsigned kStrDatabaseCreated = 8306;
inline constexpr unsigned kStrDatabaseNotCreated = 8307;

// ---- tree images (bitmaps of the resource library) ---------------------------------------------------------------
inline constexpr int kTreeImages[] = {7003, 7019, 7007, 7031, 7009, 7016, 7020, 7024, 7032, 7018, 7021, 9038, 7018, 9042};
inline constexpr int kTreeStateImages[] = {7025, 7025, 7026, 7022, 7023, 9048};
inline constexpr int kMinimumTreeImages = 13;

// ---- pop-up menu and wizards ----------------------------------------------------------------------------------
inline constexpr unsigned kPopUpMenuResource = 202;
inline constexpr int kPopUpMenuKinds = 11;           // sub-menus 0 to 10
inline constexpr int kVeltraneSourceKind = 4;        // the sub-menu holding the Veltrane entry
// Commands of the pop-up menus (the tool bar's commands above serve them too where the numbers agree): by the
// item's text and, where two menus give the same text another number, the menu.
inline constexpr int kPopUpAddPeripheral = 32000;
inline constexpr int kPopUpReplacePeripheral = 32002;
inline constexpr int kPopUpMovePeripheral = 32003;
inline constexpr int kPopUpDeletePeripheral = 32006;
inline constexpr int kPopUpPeripheralParameters = 32016;
inline constexpr int kPopUpDatalinks = 32017;
inline constexpr int kPopUpDiagnosticItems = 32019;
inline constexpr int kPopUpLogicSetup = 32020;
inline constexpr int kPopUpHostParameters = 32021;
inline constexpr int kPopUpSpeedProfiles = 32022;
inline constexpr int kPopUpHostDownload = 32023;
inline constexpr int kPopUpParameters = 32026;
inline constexpr int kPopUpNonVolatileStorage = 32027;
inline constexpr int kPopUpProperties = 32028;
inline constexpr int kPopUpHostUpload = 32031;
inline constexpr int kPopUpWizards = 32032;
inline constexpr int kPopUpExport = 32033;
inline constexpr int kPopUpImport = 32036;
inline constexpr int kPopUpRefresh = 32040;
inline constexpr int kPopUpRefreshDiagrams = 32042;
inline constexpr int kPopUpHostDiagnosticItems = 32043;
inline constexpr int kPopUpPeripheralFaultsAndEvents = 32044;
inline constexpr int kPopUpPortParameters = 32045;
inline constexpr int kPopUpPortDownload = 32046;
inline constexpr int kPopUpPeripheralProperties = 32048;
inline constexpr int kPopUpPortUpload = 32049;
inline constexpr int kPopUpPeripheralWizards = 32050;
inline constexpr int kPopUpModuleUploadAll = 32106;
inline constexpr int kPopUpModuleDownloadAll = 32108;
inline constexpr int kPopUpFirmwareUpdate = 32112;
inline constexpr int kPopUpParameterDialog = 32113;
inline constexpr int kPopUpPortParameterDialog = 32114;
inline constexpr int kPopUpDiagrams = 32121;
inline constexpr int kPopUpPeripheralParameterList = 32122;
inline constexpr int kPopUpSecondDataTable = 32123;
inline constexpr unsigned kWizardConfirmTemplate = 9024;
inline constexpr int kIconWizardConfirm = 9027;
inline constexpr int kWizardConfirmIcon = 266;
inline constexpr int kWizardConfirmText = 7534;
inline constexpr int kWizardConfirmHelp = 57670;
inline constexpr unsigned kFirstWizardItem = 45031;
inline constexpr unsigned kLastWizardItem = 45039;
inline constexpr unsigned kBrowseAllWizardsItem = 45040;

// ---- node file dialogs -----------------------------------------------------------------------------------------
inline constexpr unsigned kNodeFileSaveTemplate = 104;  // the save-as dialog's custom part
inline constexpr unsigned kStrNodeFileSaveFilter = 8007;
inline constexpr unsigned kStrNodeFileSaveFilterSelected = 8008;  // for a device with flag 2026 set
inline constexpr unsigned kStrNodeFileOpenFilter = 8009;
inline constexpr unsigned kStrQuotedFileName = 8138;
inline constexpr unsigned kStrNodeFileOpenTitle = 8232;
inline constexpr unsigned kStrDeletePeripheralCaption = 165;
inline constexpr unsigned kStrDeletePeripheralQuestion = 166;  // "%s" the device's name, "%d" its port
// Replace and Move are offered by the menu but carried out elsewhere: what the user does instead.
inline constexpr unsigned kStrReplacePeripheralExplained = 8410;
inline constexpr unsigned kStrMovePeripheralExplained = 8411;
inline constexpr unsigned kStrReplacePeripheralCaption = 8412;
inline constexpr unsigned kStrMovePeripheralCaption = 8413;
// An upload in the online view that could not read some ports: "%s" the ports.
inline constexpr unsigned kStrPortsNotUploaded = 8414;
inline constexpr unsigned kStrUploadCaption = 8415;
// An export that wrote nothing: "%s" the file, "%s" why (one of the reasons below).
inline constexpr unsigned kStrFileNotExported = 8420;
inline constexpr unsigned kStrExportNameTooLong = 8421;  // "%s" the longest path, "%s" the longest extension
inline constexpr unsigned kStrExportFolderUnwritable = 8422;
inline constexpr unsigned kStrExportRefused = 8423;  // "%s" the drive database's result
inline constexpr unsigned kStrExportCaption = 8424;
// A change the host refused to apply to the project.
inline constexpr unsigned kStrHostDidNotApply = 8425;
inline constexpr unsigned kStrDevicePropertiesCaption = 8426;
// The page's delete button refusing the safety card the module's format holds: "%d" its port.
inline constexpr unsigned kStrCardBelongsToTheFormat = 8427;
inline constexpr int kNodeFileNameCharacters = 4095;   // the file dialogs' name buffers
inline constexpr int kNodeFileMaxPath = 280;           // longer save-as paths are refused
inline constexpr int kNodeFileMaxExtension = 5;        // and so are longer extensions
inline constexpr int kMaxWizardItems = 9;
inline constexpr int kWizardBrowserArgument = 3;
inline constexpr int kWizardSettleMs = 100;
// Generic data of the drive database server (schema instance 0): its own error boxes and questions.
inline constexpr long kGenericSuppressErrorsWrite = 1041;
inline constexpr long kGenericSuppressErrorsRead = 1042;
inline constexpr long kGenericAssumeDefaultResponse = 1043;

// ---- drive tools ----------------------------------------------------------------------------------------------
inline constexpr int kToolSettleMs = 100;        // a modal tool is released this long after its call returned
inline constexpr long kUploadMaskParameters = 2;
inline constexpr unsigned kMsgToolWindowUpdate = 0x8315;
inline constexpr unsigned kMsgDiagramClosed = 0x8316;

// ---- window messages ----------------------------------------------------------------------------------------------
inline constexpr unsigned kMsgLoadWizardDll = 0x401;
inline constexpr unsigned kMsgExecutePopupCommand = 0x402;
inline constexpr unsigned kMsgDriveStatusUpdate = 0x500;
inline constexpr unsigned kMsgDriveRefresh = 0x501;

// ---- comparison modes the page starts ---------------------------------------------------------------------------------
inline constexpr int kModeUploadAllComparison = 0;
inline constexpr int kModeDownloadAllComparison = 1;
inline constexpr int kModeUploadPortComparison = 3;
inline constexpr int kModeDownloadPortComparison = 4;

// ---- timers ---------------------------------------------------------------------------------------------------------
inline constexpr unsigned kNotificationTimer = 101;
inline constexpr unsigned kCorrelationTimer = 102;

// ---- drive database device flags and attributes --------------------------------------------------------------------
inline constexpr long kDeviceFlagEmbeddedLogic = 108;
inline constexpr long kDeviceFlagDriveAdc = 122;
inline constexpr long kDeviceFlagCommModuleAdc = 154;
inline constexpr long kDeviceAttrFeedbackParameter = 104;
inline constexpr long kDeviceAttrFamily = 1;
inline constexpr long kDeviceAttrDataTables = 506;  // bits 0 and 1 both set: the device has a second data table
inline constexpr long kDeviceAttrConfigCode = 3;
inline constexpr long kDeviceFlagDiagItems = 1009;
inline constexpr long kDeviceFlagNvs = 2023;
inline constexpr long kDeviceFlagVeltrane = 1000;
inline constexpr long kDeviceFlagDrvTxq = 1001;
// Device flag 2026: the drive has only the low peripheral interface (the selection's kDevFlagInterfaceLow): no
// peripheral is added from the page, and an import keeps only the communication module of the file's ports.
inline constexpr long kDeviceFlagInterfaceLow = 2026;
inline constexpr long kDeviceTextName = 15;
inline constexpr long kGenericFirstDataText = 3017;
inline constexpr long kGenericSecondDataText = 3018;  // only for a device with both channels (506 = 3)
inline constexpr long kBothDataChannels = 3;
inline constexpr long kDeviceFlagDatalinks = 1006;
inline constexpr long kFamilyActiveFrontEnd = 97;

inline constexpr int kPortCount = 15;          // ports 0 to 14
inline constexpr int kModuleStatusEntries = 16;  // the drive, then ports 1 to 15

}  // namespace drivepage
