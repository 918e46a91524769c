// Names of the numbers that callers pass to IDriveModule: the tree selector, the module attributes, attribute
// flags and texts, the commands of DoCommand and the kinds of LoadObjectTree. Only the codes some caller passes
// are named here; the model answers E_FAIL for a code it does not know.
#pragma once

namespace drive_module {

// nModuleType: which tree a call reads or changes (0 where the code concerns the module as a whole).
enum ModuleType : int {
  kModuleWhole = 0,
  kModuleWorking = 1,
  kModuleOnline = 2,
  kModuleCache = 3,
  kModuleWorkingEnglish = 4,
  kModuleCacheEnglish = 5,
};

// GetModuleAttribute
enum ModuleAttribute : int {
  kAttrDriveSchemaInstance = 101,  // the tree's drive (port 0) instance, 0 when none
  kAttrPortSchemaInstance = 102,   // the instance at port nData, 0 when empty
  kAttrBrandCode = 104,            // of the device at port nData
  kAttrLanguageCode = 105,         // of the device at port nData
  kAttrFamilyCode = 106,
  kAttrConfigCode = 107,
  kAttrMajorRevision = 108,
  kAttrMinorRevision = 109,
  kAttrConnectedCommPort = 110,    // -1 when none; nData must be 0
  kAttrDriveClass = 111,           // 2 for the families with the second layout, else 1
  kAttrCorrelationState = 114,     // stored by kCmdStoreCorrelationState
  kAttrPredefinedMemberCount = 115,  // of the embedded controller's layout: nData 1 input, 2 output
  kAttrLastErrorCode = 124,        // 100 = no error
  kAttrConfigId = 125,
  kAttrRatingCode = 126,
  kAttrRatingOptions = 127,
  kAttrHostProductType = 128,
  kAttrHostProductCode = 129,
  kAttrModuleProductType = 134,    // the product type as the model keeps it (tree 0)
  kAttrControllerMode = 135,       // tree 0
};

// GetModuleAttributeFlag
enum ModuleAttributeFlag : int {
  kFlagOnline = 101,                     // the tree is online
  kFlagRevisionValid = 103,
  kFlagConfigCodeValid = 104,
  kFlagChangedAfterCorrelation = 105,
  kFlagNewModule = 108,
  kFlagClassicDatalinks = 110,
  kFlagConfigChangedAfterCorrelation = 112,
  kFlagEmbeddedControllerDrive = 116,    // the module's product type is 125
  kFlagTolvarDrive = 117,                // the drive family is 1 or 23
  kFlagClassicStaticAssembly = 121,
  kFlagNetworkPortDevice = 124,
  kFlagParametersStale = 125,            // the value last given to kCmdSetParametersStale
  kFlagRatingCodeValid = 126,
  kFlagPortRatingCoded = 129,          // the device at port 0 (nData1 is not read)
  kFlagThroughCommModule = 130,
  kFlagPortCcvDiffersWithIdentity = 131,  // tree 3, nData1 = tree 2, nData2 = port
  kFlagPortCcvDiffers = 134,
  kFlagDatabaseErrors = 135,             // a device of the last tree built from the stored definitions could not be
                                         // created: its database is missing
};

// GetModuleTextAttribute / SetModuleTextAttribute
enum ModuleTextAttribute : int {
  kTextModuleText = 101,         // trees 1 and 3: the drive path ("none" reads as empty)
  kTextModuleName = 106,
  kTextDirectCommPath = 109,     // the encoded route to the drive
  kTextErrorText = 111,          // the text of error code nData
  kTextProjectType = 113,
  kTextModuleLocation = 114,
  kTextMovableModuleText = 115,
  kTextAllowedDriveFamilies = 117,  // the product codes of the known module types, each followed by ";"
  kTextPortAdcSignature = 118,   // tree 0, nData = port
};

// GetPortTextAttribute / SetPortTextAttribute
enum PortTextAttribute : int {
  kPortTextName = 101,
  kPortTextDescription = 102,
  kPortTextIoMembers = 103,      // read only: the port's input and output members, four texts and a count, each
                                 // followed by ";"
  kPortTextDefinition = 104,     // the device definition key
  kPortTextConfigObject = 105,   // the device's configuration object
};

// DoCommand
enum ModuleCommand : int {
  kCmdCommitModel = 102,
  kCmdCloneWorkingToCache = 104,        // out: the cache tree's drive instance
  kCmdCommitCacheToWorking = 105,       // nData1 revision changed, nData2 rating changed
  kCmdDeleteCache = 106,
  kCmdGoOnline = 108,                   // nData1 1 online, nData2 modified
  kCmdCopyConfigObject = 110,           // from tree nData1, port nData2
  kCmdDeleteOnlineTree = 111,
  kCmdMarkHostConfigChanged = 113,
  kCmdStoreCorrelationState = 118,      // nData1 = the state
  kCmdSetHostFlag = 119,
  kCmdCommitImmediately = 120,
  kCmdRedefineHostType = 121,
  kCmdMarkCommModuleConfigChanged = 123,
  kCmdSetParametersStale = 124,         // nData1 1: the drive's parameters must be read again
  kCmdStoreOption = 126,
  kCmdServerLocale = 128,
  kCmdHostProjectVersion = 134,         // out: the host project's major version, 0 when the host does not tell
  kCmdReadCcvFromDrive = 141,           // instance nData1 into port nData2
  kCmdMatchCachePeripheralsToDrive = 143,
  kCmdCreateMissingDatabases = 144,
  kCmdAcceptCacheModuleText = 147,
  kCmdFreshPortInstance = 153,          // tree 3, nData1 = port
  kCmdRereadOnlinePortList = 161,
  kCmdProjectSafetyLocked = 177,
  kCmdEmbeddedConfiguration = 178,
};

// LoadObjectTree
enum ObjectTreeKind : int {
  kLoadOnlineTree = 101,
  kLoadOfflineTree = 102,
  kLoadOfflineTreeAlternate = 103,
};

// The comparison states stored with kCmdStoreCorrelationState: phases 1 to 7, then one of the two ends.
inline constexpr int kCorrelationStopped = 8;
inline constexpr int kCorrelationCompleted = 9;

}  // namespace drive_module
