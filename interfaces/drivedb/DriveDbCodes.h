// Names of the numbers callers pass to the drive database server's objects (DriveDbCore.h, DriveDbPorts.h,
// DriveDbTools.h): generic data types, device attributes, flags and texts, list ids, request and reply bits of
// the transfers, compare options, and the kinds and modes of instance creation. Only the ids some caller
// passes are named; the server's answers to each are described where the operation is declared.
#pragma once

namespace drivedb_codes {

// ---- GetGenericData / SetGenericData of the schema manager (instance 0 = the server)
enum GenericData : long {
  kGenericCorrelationRunning = 1020,   // instance 0, value 1 at a comparison's start, 0 at its end
  kGenericDeleteInstance = 1051,       // deletes the instance and everything below it
  kGenericTakeOverSaNumber = 1052,     // the host's active static assembly number from its data
  kGenericLanguageList = 1055,         // ",c1,c2,...," the languages the online drive offers
  kGenericChannel1Support = 1058,      // flags word of channel 1
  kGenericChannel2Support = 1059,      // flags word of channel 2
  kGenericConfigData = 3011,           // the configuration container text
  kGenericSetConfigData = 3012,        // writes it; status kConfigDataRefused leaves it unchanged
};
// Bits of the channel flags words (kGenericChannel1Support, kGenericChannel2Support).
inline constexpr long kChannelConfigObjectMessages = 0x2;
inline constexpr long kChannelConfigObjectAllowed = 0x4;
// Status words of generic data reads and writes.
inline constexpr long kGenericStatusOk = 0;
inline constexpr long kGenericStatusNotAvailable = 3;
inline constexpr long kGenericStatusBusy = 4;  // success, value invalid: ask again
inline constexpr long kConfigDataRefused = 2;
// SetGenericData of the peer communication object: orders the adapter's reset (null text, value 0).
inline constexpr long kPeerGenericResetAdapter = 2002;

// ---- GetDeviceAttribute
enum DeviceAttribute : long {
  kDevAttrFamilyCode = 1,
  kDevAttrLanguage = 2,        // the language index (0 English, 1 French, ... 10 Korean)
  kDevAttrConfigCode = 3,
  kDevAttrBrandCode = 4,
  kDevAttrRevision = 10,       // major * 1000 + minor, only compared
  kDevAttrMajorRevision = 11,
  kDevAttrMinorRevision = 12,
  kDevAttrOwnPort = 14,        // 0 for a host, -1 detached
  kDevAttrChannel1Value = 23,         // the first channel's configuration-change value while not enabled
  kDevAttrChannel1EnabledValue = 24,  // and while enabled
  kDevAttrStatusWord = 107,
  kDevAttrCommModulePort = 202,
  kDevAttrChannelKind = 506,   // kChannelKindDual: virtual parameters
  kDevAttrRatingCode = 507,
  kDevAttrRatingOptions = 508,
};
// Bits of kDevAttrStatusWord.
inline constexpr long kStatusDriveRunning = 0x2;          // downloads blocked
inline constexpr long kStatusCommunicationDown = 0x10000;
inline constexpr long kStatusFaulted = 0x20000;
inline constexpr long kStatusInitial = 0x40000;
inline constexpr long kStatusBit19 = 0x80000;
inline constexpr long kChannelKindDual = 3;

// ---- GetDeviceAttributeFlag
enum DeviceAttributeFlag : long {
  kDevFlagFaultAtLoad = 3,
  kDevFlagCcvReadable = 17,
  kDevFlagLanguageLocked = 25,
  kDevFlagHelpData = 108,
  kDevFlagRatingCoded = 109,
  kDevFlagChannel1Enabled = 120,    // the first channel reports its configuration-change value enabled
  kDevFlagExtraRequest = 1009,      // transfers add kRequestExtra
  kDevFlagHostDevice = 2003,
  kDevFlagHumanInterface = 2005,
  kDevFlagBootMode = 2013,
  kDevFlagDrive = 2020,
  kDevFlagNvsBlocked = 2023,        // downloads blocked
  kDevFlagLanguageLockedHost = 2026,
  kDevFlagSingleEnable = 3002,
  kDevFlagFirstEnableIndex = 3003,
};

// ---- GetDeviceTextAttribute
enum DeviceText : long {
  kDevTextConfig = 4,
  kDevTextRevision = 6,
  kDevTextTypeName = 15,
  kDevTextLanguageName = 24,
  kDevTextRatingPart1 = 31,
  kDevTextRatingPart3 = 33,
  kDevTextRatingPart4 = 36,
  kDevTextRatingPart2 = 37,
};

// ---- list ids of the peer communication object
enum ListId : long {
  kListSaOutputsAlias = 1,  // the same list as kListSaOutputs
  kListSaInputsAlias = 2,   // the same list as kListSaInputs
  kListSaOutputs = 5,
  kListSaInputs = 6,
  kListDatalinkOutA = 10,   // 10-13: datalinks A-D, output direction
  kListDatalinkOutD = 13,
  kListDatalinkInA = 20,    // 20-23: datalinks A-D, input direction
  kListDatalinkInD = 23,
  kListAdapterOutputs = 50,
  kListAdapterInputs = 51,
};
inline constexpr long kSaListLength = 21;
inline constexpr long kAdapterListLength = 16;
// GetDataLinksTypeClass: these classes want a refresh before reading.
inline constexpr long kTypeClassRestrictedFirst = 2;
inline constexpr long kTypeClassRestrictedLast = 4;

// ---- parameters
inline constexpr long kParamReadProject = 0;
inline constexpr long kParamReadDrive = 1;
inline constexpr long kParamAttrDataType = 5;
enum ParameterFlag : long {
  kParamFlagLinkable = 2,
  kParamFlagOutputCapable = 5,
  kParamFlagInputCapable = 6,
  kParamFlagOutputLink = 14,
  kParamFlagReference = 120,
};

// ---- transfers (UploadHWND, ClientControlledUpload, DownloadHWND)
inline constexpr long kRequestRefresh = 2;
inline constexpr long kRequestWithoutConfigObject = 7;
inline constexpr long kRequestExtra = 0x1000;
inline constexpr long kRequestWithConfigObject = 0x2000;
inline constexpr long kReplyFailed = 0x2;
inline constexpr long kReplyCompleted = 4;
inline constexpr long kReplyCancelled = 0x10;
inline constexpr long kReplyFailedOther = 0x400000;
inline constexpr long kReplyDownloadWarning = 0x10000000;
// The third argument: the page-driven worker passes 15, the comparison thread 20.
inline constexpr long kTransferWorker = 15;
inline constexpr long kTransferThread = 20;

// ---- IQXDriveCompare
inline constexpr long kCompareOptions = 0x21000;

// ---- CreateSchemaInstance kinds and modes, path kinds
enum CreationKind : long {
  kCreateFromDefinition = 1,  // mode kModeDefinition
  kCreateFromDrivePath = 3,   // modes 1 to 3, all building the online tree
  kCreateFromDriveFile = 5,   // mode 1
};
enum CreationMode : long {
  kModeDefinition = 0,
  kModeDrivePath1 = 1,
  kModeDrivePath2 = 2,  // the comparison thread's
  kModeDrivePath3 = 3,  // the page-driven worker's
};
inline constexpr long kKeyFormDefinition = 1;  // first argument of CreateSchemaInstanceV2 and DoesDBExist
enum PathKind : long {
  kPathNetwork = 1,
  kPathStorage = 2,
};

// ---- static assembly numbers
inline constexpr long kSaNumbers[] = {16, 17, 18, 19, 32};

}  // namespace drivedb_codes
