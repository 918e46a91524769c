// UI script steps that several drivehost test tables give the module definition dialogs.
#pragma once

namespace host::testing {

// The drive database server's answer that places the drive of family 20 (revision 3.1) in slot 0 of a multi-drive
// module, for the slot grid's new drive.
inline constexpr char kSlotDriveAnswer[] =
    "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port>"
    "<VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode>"
    "<MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n";

}  // namespace host::testing
