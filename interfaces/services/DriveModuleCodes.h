// Names of the numbers that callers pass to IDriveModule: the tree selector, the module attributes, attribute
// flags and texts, the commands of DoCommand, the kinds of LoadObjectTree and the model's error codes. Only the
// codes some caller passes are named here; the model answers E_FAIL for a code it does not know. Each name says
// what the model answers or does, not what a caller makes of it.
#pragma once

namespace drive_module {

// nModuleType: which tree a call reads or changes (0 where the code concerns the module as a whole).
enum ModuleType : int {
  kModuleNone = -1,  // for a command that reads no tree
  kModuleWhole = 0,
  kModuleWorking = 1,
  kModuleOnline = 2,
  kModuleCache = 3,
  kModuleWorkingEnglish = 4,
  kModuleCacheEnglish = 5,
};

// GetModuleAttribute
enum ModuleAttribute : int {
  kAttrDriveSchemaInstance = 101,   // the tree's drive (port 0) instance, 0 when none
  kAttrPortSchemaInstance = 102,    // the instance at port nData, 0 when empty
  kAttrPortOfSchemaInstance = 103,  // the port holding instance nData; fails when none does
  kAttrBrandCode = 104,             // of the device at port nData
  kAttrLanguageCode = 105,          // of the device at port nData
  kAttrFamilyCode = 106,
  kAttrConfigCode = 107,
  kAttrMajorRevision = 108,
  kAttrMinorRevision = 109,
  kAttrConnectedCommPort = 110,   // -1 when none; nData must be 0
  kAttrDriveClass = 111,          // 2 for the families with the second layout, else 1
  kAttrOnlineDeviceStatus = 113,  // the device status the online notification stored last, 0 until then
  kAttrCorrelationState = 114,    // stored by kCmdStoreCorrelationState
  // Of the embedded controller's layout, nData 1 input, 2 output: its predefined, REAL and integer members.
  kAttrPredefinedMemberCount = 115,
  kAttrPredefinedRealCount = 116,
  kAttrPredefinedIntegerCount = 117,
  // Of the static assembly of configuration id nData: its predefined, REAL and DINT members, input then output.
  kAttrAssemblyInputMembers = 118,
  kAttrAssemblyInputReals = 119,
  kAttrAssemblyInputDints = 120,
  kAttrAssemblyOutputMembers = 121,
  kAttrAssemblyOutputReals = 122,
  kAttrAssemblyOutputDints = 123,
  kAttrLastErrorCode = 124,  // one of ModuleError
  kAttrConfigId = 125,
  kAttrRatingCode = 126,
  kAttrRatingOptions = 127,
  kAttrHostProductType = 128,
  kAttrHostProductCode = 129,
  kAttrCommModuleFamilyCode = 130,  // of the tree's connected communication module
  kAttrCommModuleConfigCode = 131,
  kAttrTreeOfSchemaInstance = 132,  // tree 0: the tree whose drive is instance nData, -1 when none
  kAttrUnicastSupportedByCommModule = 133,
  kAttrModuleProductType = 134,  // the product type as the model keeps it (tree 0)
  kAttrControllerMode = 135,     // tree 0
  // Of the working tree's connected communication module: the first of the four parameters (one per byte, in
  // order) of its configured address setting nData (1 IP address, 2 subnet mask, 3 gateway, as GetIPAddress
  // numbers them); fails when the module has no such setting.
  kAttrAddressSettingParameter = 136,
  kAttrFailedPort = 137,  // the port of the last device the model could not create, -1 when none
  // Tree 3: the port of the working tree whose device sits at port nData of the cache (a device moved there in
  // the dialog), nData itself where none moved there.
  kAttrCachePortOrigin = 138,
  // The port the tree's drive gives its communication adapter while the tree holds none yet (a module in the
  // card-only format, whose drive is made with its adapter once it leaves the format), which no other device may
  // take; -1 when the tree holds its adapter or the drive takes none of its own. nData must be 0.
  kAttrAdapterPortToCome = 139,
};

// GetModuleAttributeFlag
enum ModuleAttributeFlag : int {
  kFlagOnline = 101,  // the tree is online
  kFlagRevisionValid = 103,
  kFlagConfigCodeValid = 104,
  kFlagModified = 105,            // the tree changed since the last commit
  kFlagNewRevisionValid = 106,    // the revision nData1.nData2 is valid for the tree
  kFlagNewConfigCodeValid = 107,  // the config code nData1 is valid for the tree's revision
  kFlagNewModule = 108,
  kFlagOnlineStatus = 109,  // the value last given to kCmdSetOnlineStatus as nData1
  kFlagClassicDatalinks = 110,
  kFlagTypeDefinitionDirty = 112,  // a type-definition change is pending or the model's type definition is dirty
  kFlagRevisionDirty = 113,
  kFlagIoConfigDirty = 114,
  kFlagRatingDirty = 115,
  kFlagEmbeddedControllerDrive = 116,  // the module's product type is 125
  kFlagTolvarDrive = 117,              // the drive family is 1 or 23
  kFlagClassicStaticAssembly = 121,
  kFlagFrontEndSupport = 122,  // the drive family is 76, 77, 78, 104, 105 or 106: the drives with front-end support
  kFlagDatabaseObjectsCreated = 123,  // the drive database server's objects exist
  kFlagNetworkPortDevice = 124,
  kFlagParametersStale = 125,  // the value last given to kCmdSetParametersStale
  kFlagRatingCodeValid = 126,
  kFlagRevisionListed = 128,   // the host lists major revision nData1 for the module
  kFlagPortRatingCoded = 129,  // the device at port 0 (nData1 is not read)
  kFlagUsesConnectedCommModule = 130,
  kFlagPortCcvDiffersWithIdentity = 131,  // tree 3, nData1 = tree 2, nData2 = port
  kFlagSchemaManagerState = 133,
  kFlagPortCcvDiffers = 134,
  kFlagDatabaseErrors = 135,  // a device of the last tree built from the stored definitions could not be
                              // created: its database is missing
  // Tree 1 or 3, nData1 = port: the tree's device there holds its defaults in place of what the project stores of
  // it (its stored data could not be loaded, or the cache's copy of such a device): writing it into the drive would
  // put defaults the user never set there.
  kFlagPortHoldsDefaultsOnly = 136,
};

// GetModuleTextAttribute / SetModuleTextAttribute
enum ModuleTextAttribute : int {
  kTextModuleText = 101,      // trees 1 and 3: the drive path ("none" reads as empty)
  kTextMajorRevisions = 103,  // each followed by ";"
  kTextAvailablePorts = 104,  // the ports offered for a new peripheral, each followed by ","
  kTextFeedbackText = 105,    // the latest feedback value text of the online notification
  kTextModuleName = 106,      // read from the host now
  kTextMinorRevisions = 108,  // of major revision nData, each followed by ";"
  kTextDirectCommPath = 109,  // the encoded route to the drive
  kTextStoredFileName = 110,
  kTextErrorText = 111,       // the text of error code nData
  kTextProjectPath = 112,     // the controller project's file path
  kTextCatalogNumber = 113,   // the module's catalog number from the host
  kTextDisplayName = 114,     // the controller, its project file and the module
  kTextNetworkAddress = 115,  // the module's network address as text
  kTextParentName = 116,
  kTextAllowedDriveFamilies = 117,  // the product codes of the known module types, each followed by ";"
  kTextPortAdcSignature = 118,      // tree 0, nData = port
  kTextFailedPeripheralName = 119,  // the device at kAttrFailedPort as the error texts 113 and 119 name it
  kTextRefusedStoredName = 120,     // the name of the stored value error 120 refused ("" when none)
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
  kCmdCloneWorkingToCache = 104,   // out: the cache tree's drive instance
  kCmdCommitCacheToWorking = 105,  // nData1 revision changed, nData2 rating changed
  kCmdDeleteCache = 106,
  kCmdSetOnlineStatus = 108,   // nData1 the online status (0 offline), nData2 modified
  kCmdCopyConfigObject = 110,  // from tree nData1, port nData2
  kCmdDeleteOnlineTree = 111,
  kCmdSetModified = 112,  // nData1 1 or 0
  kCmdMarkHostConfigChanged = 113,
  kCmdSetTypeDefinitionDirty = 114,  // nData1 1 or 0; read back as kFlagTypeDefinitionDirty
  kCmdSetRevisionDirty = 115,
  kCmdSetIoConfigDirty = 116,
  kCmdSetRatingDirty = 117,
  kCmdStoreCorrelationState = 118,  // nData1 = the state
  kCmdSetHostFlag = 119,
  kCmdCommitImmediately = 120,
  kCmdForceTypeRedefinition = 121,
  // The module's address in the host project copied into the working tree's communication module's configured
  // address where they differ (not while NAT is used), and committed; as the model does before each apply.
  kCmdSyncHostAddress = 122,
  kCmdMarkCommModuleConfigChanged = 123,
  kCmdSetParametersStale = 124,  // nData1 1: the drive's parameters must be read again
  kCmdSetParentWindow = 125,     // nData1 the window the model posts its notices to
  kCmdStoreOption = 126,
  kCmdGetStoredOption = 127,  // out: the value of kCmdStoreOption
  kCmdServerLocale = 128,
  kCmdSetPromptImport = 132,
  kCmdTakePromptImport = 133,
  kCmdHostProjectVersion = 134,  // out: the host project's major version, 0 when the host does not tell
  kCmdRefreshPortSchemas = 137,
  kCmdSaveDeviceData = 138,  // nData1 port
  kCmdUpdateEnglishModelDef = 139,
  kCmdResetPortCcvInfo = 140,  // nData1 port
  kCmdReadCcvFromDrive = 141,  // instance nData1 into port nData2
  kCmdNextSequence = 142,
  kCmdMatchCachePeripheralsToDrive = 143,
  kCmdCreateMissingDatabases = 144,
  kCmdUpdateUserTextFromName = 145,
  kCmdUpdateTreeFromDefinitions = 146,
  kCmdAcceptCacheModuleText = 147,
  kCmdDeleteFailedPeripheral = 148,
  kCmdUpdateCommFormat = 150,
  kCmdRevalidatePorts = 152,
  kCmdFreshPortInstance = 153,  // tree 3, nData1 = port
  kCmdSetAxisAssignmentDirty = 154,
  kCmdResetModel = 155,
  kCmdReconnectDriveDatabase = 156,
  kCmdDefaultConfigAndRating = 158,  // fails when the database lacks revision nData1.nData2
  kCmdSaveWithCompositeCommit = 159,
  kCmdRereadOnlinePortList = 161,
  kCmdCreateTreeFromProperties = 162,
  kCmdFindSafetyCardPort = 163,
  kCmdAddSafetyCard = 164,
  kCmdResyncPortSchemas = 165,
  kCmdGetConfigId = 166,
  kCmdGetSafetyCardPort = 167,
  kCmdUpdatePortSchemaList = 168,
  kCmdDefaultMajorRevision = 170,
  kCmdDefaultMinorRevision = 171,
  kCmdUpdateSafetyInterface = 172,
  kCmdAddNewDevice = 173,  // the model asks for the device and port; out: the new port or -1
  kCmdDeleteDevice = 174,  // out: 0 when nothing was deleted
  kCmdCheckPortValidation = 175,
  kCmdQueryDeviceDeletion = 176,
  kCmdProjectSafetyLocked = 177,
  kCmdEmbeddedConfiguration = 178,
  kCmdCreateDatabase = 179,  // nData1 the parent window; out: 1 when a database was created
  // Tree kModuleWorking, nData1 the port, nData2 1 hold: the device removed from the port leaves its child module
  // in the project for the device put back there; 2 give way: the held child goes once the port's next device has
  // a child of its own; 0 release: a held child of an empty port goes now. Out: the port's hold before, 0 when no
  // child of a removed device is held there.
  kCmdHoldPortChildModule = 180,
  // Tree 3: the device at port nData1 of the cache is the one at port nData2 of the working tree, whose child
  // module follows it there when the working tree takes the cache over (nData2 = nData1: it did not move).
  kCmdRecordCachePortOrigin = 181,
  // Tree kModuleWorking: each port whose stored data could not be loaded is read again from what the project stores
  // (kept by every save), so that its instance holds the device's configuration rather than defaults. Out: the ports
  // whose data still could not be loaded, bit n for port n.
  kCmdLoadNotLoadedPortData = 182,
};

// kCmdHoldPortChildModule's nData2
enum ChildModuleHold : int { kHoldChildReleased = 0, kHoldChildHeld = 1, kHoldChildGivesWay = 2 };

// LoadObjectTree
enum ObjectTreeKind : int {
  kLoadOnlineTree = 101,
  kLoadOfflineTree = 102,       // from the stored definitions into the working tree
  kLoadOfflineCacheTree = 103,  // from the stored definitions into the cache tree
};

// The model's error codes (kAttrLastErrorCode; kTextErrorText gives the text of each).
enum ModuleError : int {
  kErrorNone = 100,
  kErrorPeripheralNotCreated = 113,       // the failed port's device could not be created
  kErrorPeripheralDatabaseMissing = 119,  // the failed port's device has no database
  kErrorStoredValueRefused = 120,         // a value the project stores was refused (kTextRefusedStoredName)
};

// The comparison states stored with kCmdStoreCorrelationState: phases 1 to 7, then one of the two ends.
inline constexpr int kCorrelationNone = 0;  // before any comparison stored a state
inline constexpr int kCorrelationStopped = 8;
inline constexpr int kCorrelationCompleted = 9;

}  // namespace drive_module
