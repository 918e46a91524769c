// Numbers of the module definition plug-in's resources: its dialog templates, the controls of the drive
// definition dialogs, of the multi-drive slot settings and of the safety card dialogs, and the texts and icons
// the definition dialogs show. The sync question (template 210) keeps its numbers beside its class in sync/.
#pragma once

namespace moddef_ids {

// ---- resources of the plug-in --------------------------------------------------------------------------------
inline constexpr unsigned kRegistryScript = 101;  // the registry script of the plug-in's class
inline constexpr unsigned kMultiDriveTemplate = 103;
inline constexpr unsigned kMultiDriveSettingsTemplate = 104;
inline constexpr unsigned kStdDriveTemplate = 153;
inline constexpr unsigned kVK4DriveTemplate = 154;
inline constexpr unsigned kFennickTemplate = 155;
inline constexpr unsigned kStdSafetyCardTemplate = 294;
inline constexpr unsigned kRatingDriveTemplate = 9026;  // both rating-coded families
inline constexpr unsigned kSafetyOnlyCardTemplate = 9027;
inline constexpr unsigned kErrorIcon = 206;      // beside an error
inline constexpr unsigned kDatalinkIcon = 207;   // beside the datalink explanation

// ---- controls every drive definition dialog shares (templates 103, 153, 154, 155 and 9026) --------------------
// The revision: its label and the major and minor revision choices.
inline constexpr int kRevisionLabel = 215, kMajorRevisionChoice = 202, kMinorRevisionChoice = 271;
inline constexpr int kKeyingLabel = 216, kKeyingChoice = 201;  // "Electronic Keying:"
// The configuration code choice, the voltage of a rating-coded drive, and its label.
inline constexpr int kCodeLabel = 220, kCodeChoice = 1000;
// The rating-coded drive's special option and duty mode choices with their labels, and the rating and catalog
// number texts beside them.
inline constexpr int kSpecialOptionsLabel = 222, kSpecialOptionsChoice = 1001;
inline constexpr int kDutyModeLabel = 223, kDutyModeChoice = 1002;
inline constexpr int kRatingText = 285, kCatalogNumberText = 286;
// Why the definition cannot be changed now (in the slot settings: the hint of what to do).
inline constexpr int kExplanationText = 213;
inline constexpr int kFieldGrid = 219;  // the type definition field grid
inline constexpr int kDataGrid = 221;   // the module data grid
// The revisions the drive database holds, offered while the drive's revision is not among them.
inline constexpr int kRevisionListLabel = 1026, kRevisionList = 1027;
// Shown in place of the module data grid while the drive has no English database.
inline constexpr int kNoEnglishDatabaseText = 1028;
inline constexpr int kSortByNameCheck = 273, kEnglishTagsCheck = 276;
// The note beside the grids and its icon: an error that stopped the dialog (icon 206) or the datalink
// explanation (icon 207).
inline constexpr int kNoteText = 260, kNoteIcon = 266;
// The option check box and its text.
inline constexpr int kOptionCheck = 281, kOptionText = 1031;
inline constexpr int kCreateDatabaseButton = 275, kWebUpdateButton = 274, kSyncButton = 277;
inline constexpr int kImportButton = 303;
inline constexpr int kNoActionButton = 304;  // never shown; its command does nothing
// The sixteen-datalink dialog's safety card button.
inline constexpr int kSafetyCardButton = 305;

// ---- the settings of one multi-drive slot (template 104) ---------------------------------------------------------
// Besides these it has the shared revision, keying, code, revision list, explanation, note, create database, web
// update and (never shown) sync controls.
inline constexpr int kSettingsDriveTypeText = 292;
inline constexpr int kSettingsNameLabel = 223, kSettingsNameEdit = 288, kSettingsDescriptionEdit = 289;
// Statics beside the name and the description edit, never shown.
inline constexpr int kSettingsNameMark = 205, kSettingsDescriptionMark = 291;
inline constexpr int kSettingsPortChoice = 204;
// The family's "Mode" choices (the type definition) and their label.
inline constexpr int kSettingsModeLabel = 218, kSettingsModeChoice = 203;
inline constexpr int kSettingsDeleteButton = 290;

// ---- the safety card dialogs (templates 294 and 9027) ----------------------------------------------------------
inline constexpr int kCardRevisionLabel = 1201, kCardPortLabel = 1202, kCardKeyingLabel = 1203;
inline constexpr int kCardPortChoice = 271;
// Template 294: the revision and keying choices.
inline constexpr int kCardMajorChoice = 272, kCardMinorChoice = 273, kCardStdKeyingChoice = 316;
// Template 9027: the revision edits with their spin buttons, and the keying choice.
inline constexpr int kCardMajorEdit = 309, kCardMajorSpin = 308, kCardMinorEdit = 310, kCardMinorSpin = 311;
inline constexpr int kCardOnlyKeyingChoice = 314;

// ---- texts ------------------------------------------------------------------------------------------------------
// Why the definition cannot be changed now.
inline constexpr unsigned kStrRevisionNotInDatabase = 102;
inline constexpr unsigned kStrConfigCodeInvalid = 103;
// The drive's own configuration code has no database: the first one listed was put in its place (%d: the code).
inline constexpr unsigned kStrConfigCodeReplaced = 116;
inline constexpr unsigned kStrProjectReadOnly = 105;
inline constexpr unsigned kStrControllerOnline = 106;
inline constexpr unsigned kStrControllerMode = 107;
inline constexpr unsigned kStrControllerRedundant = 108;
inline constexpr unsigned kStrOtherChangesPending = 109;
inline constexpr unsigned kStrSafetyLocked = 110;
inline constexpr unsigned kStrNoRevisionInDatabase = 150;
inline constexpr unsigned kStrSlotRevisionNotInDatabase = 187;
inline constexpr unsigned kStrDefinitionIncomplete = 188;  // no revision in the database, or no communication port
inline constexpr unsigned kStrSafetyCardControllerOnline = 8291;
// A configuration code the drive database refused: the box's text (the code chosen, the code kept, the code
// chosen again) and its caption.
inline constexpr unsigned kStrConfigCodeRefused = 8292;
inline constexpr unsigned kStrConfigCodeRefusedCaption = 8293;
// The drive's major revision is not among those the revision choice offers.
inline constexpr unsigned kStrRevisionNotOffered = 8294;
inline constexpr unsigned kStrOKRefusedByModule = 8295;
// The card-only safety format: the catalogue holds no other major revision for a module of it.
inline constexpr unsigned kStrNoOtherCardOnlyMajor = 8296;
// A datalink change refused: the device whose values hold the datalinks (its port inserted) holds its defaults, as
// what the project stores of it could not be read. The box's text and its caption.
inline constexpr unsigned kStrDatalinksOfDefaultsRefused = 8297;
inline constexpr unsigned kStrDatalinksOfDefaultsRefusedCaption = 8298;
// The heading of an error explanation: "... because an operation failed:".
inline constexpr unsigned kStrOperationFailed = 139;
// The explanation where the drive model has no drive database objects yet reports no error of its own.
inline constexpr unsigned kStrDriveDataNotLoaded = 306;
// The lines of the apply question, one per kind of change.
inline constexpr unsigned kStrRevisionChanges = 117;
inline constexpr unsigned kStrCodeChanges = 118;
inline constexpr unsigned kStrExchangedDataChanges = 119;
inline constexpr unsigned kStrNetworkReferenceChanges = 190;
inline constexpr unsigned kStrNetworkStartChanges = 191;
inline constexpr unsigned kStrReadFromDrive = 192;
inline constexpr unsigned kStrPeripheralMoves = 199;
inline constexpr unsigned kStrSafetyCardChanges = 200;
inline constexpr unsigned kStrSafetyCardAdded = 312;
inline constexpr unsigned kStrSafetyCardRemoved = 318;
inline constexpr unsigned kStrSafetyCardKeyingChanges = 317;
// A value the card-only format's card had that the card made in its place could not keep (the value, what it has).
inline constexpr unsigned kStrCardRevisionNotKept = 322;
inline constexpr unsigned kStrCardPortTakenByAdapter = 323;
inline constexpr unsigned kStrCardPortNotFree = 324;

}  // namespace moddef_ids
