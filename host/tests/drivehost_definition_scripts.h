// UI script steps that several drivehost test tables give the module definition dialogs.
#pragma once

namespace host::testing {

// The drive database server's answer that places the drive of family 20 (revision 3.1) in slot 0 of a multi-drive
// module, for the slot grid's new drive.
inline constexpr char kSlotDriveAnswer[] =
    "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port>"
    "<VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode>"
    "<MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n";

// The safety option card added by its button in the card's format, with its default port and keying, and OK.
inline constexpr char kCardByButton[] =
    "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n";

}  // namespace host::testing
