/*
 * Supplies the rows that as_BuildServiceTable passes, in order, to as_AddServiceEntry. MakeRows
 * joins three sources into one flat list: common services whose code is their array position,
 * class-specific groups spread to one row per class, and place holders whose codes are computed.
 * The list is made on the first call of BuiltInServiceRows and shared by later calls. The data
 * must pass the table's checks, because one refused row ends the build with 0xFFFF: a pair of
 * service code and class may occur once, and an internal code may belong to one service code only.
 */
#include "cip/ServiceTableRows.h"


#include "cip/ServiceTable.h"

namespace {

// One class-specific service: its code, name and internal code, and the classes it serves (a row each).
struct ServiceGroup {
  // At 0x32 or above in the list below. Lookups ignore the class for lower codes, so there the
  // first row with the code would answer for whatever class was asked.
  WORD code;
  // The table stores this pointer, not a copy of the text, and its name index reads the same
  // characters, so they must outlive the table; string literals do. Equal texts share one name
  // entry, as "Attach" does for classes 813 and 791.
  const char* name;
  // An empty list would give no row at all. A class may stand under a code only once, within a
  // list or across the groups of that code: adding 114 to "PCCC Service" under 0x4B would collide
  // with "Memory Write" and stop the build.
  std::vector<WORD> classes;
  // Groups may share this number only if they have the same code: 453 stands for 0x4F on class 104
  // and on class 791. as_GetExternalServiceCode(453) still has one answer, 0x4F, but the number
  // alone no longer tells the class or the name.
  WORD internalCode;
};

// The position is the service code: "Set Attributes Single" is entry 16 and so code 0x10. The
// reserved entries keep the later names in place; dropping one would shift every code after it.
// The first entry must stay first, since it takes name index 0, the name as_GetServiceName answers
// when no row matches.
const char* const kCommonNames[] = {
    "<Unknown Service>", "Get Attributes All", "Set Attributes All", "Get Attributes List",
    "Set Attributes List", "Reset", "Start", "Stop", "Create", "Delete", "Multiple Service Packet",
    "Application Connection Open", "Application Connection Closed", "Apply Attributes", "Get Attributes Single",
    "Network Resource", "Set Attributes Single", "reserved 11", "reserved 12", "reserved 13", "Errored Service",
    "Restore", "Save", "No Operation", "reserved 18",
};

// Position again decides the code, here counted from 0x65, so the 27 names reach 0x7F. The hex
// digits in the text are never parsed; a name moved to another position would label the wrong code
// and no check would notice.
const char* const kPlaceHolderNames[] = {
    "Place holder Service Code 65", "Place holder Service Code 66", "Place holder Service Code 67",
    "Place holder Service Code 68", "Place holder Service Code 69", "Place holder Service Code 6a",
    "Place holder Service Code 6b", "Place holder Service Code 6C", "Place holder Service Code 6D",
    "Place holder Service Code 6E", "Place holder Service Code 6F", "Place holder Service Code 70",
    "Place holder Service Code 71", "Place holder Service Code 72", "Place holder Service Code 73",
    "Place holder Service Code 74", "Place holder Service Code 75", "Place holder Service Code 76",
    "Place holder Service Code 77", "Place holder Service Code 78", "Place holder Service Code 79",
    "Place holder Service Code 7A", "Place holder Service Code 7B", "Place holder Service Code 7C",
    "Place holder Service Code 7D", "Place holder Service Code 7E", "Place holder Service Code 7F",
};

// The internal codes are written out, not computed. The first group of each listed code is 32
// above that of the code listed before it: 25 for 0x32, 57 for 0x33, and 281 for 0x3A followed by
// 313 for 0x4B. As the codes jump there, the number cannot be derived from the service code alone.
// Codes 0x3B to 0x4A have no row, so their internal code is looked up as 0.
std::vector<ServiceGroup> ClassSpecificServices() {
  return {
    {0x32, "Block Command", {2}, 25},
    {0x32, "Get Signature Command", {142}, 26},
    {0x33, "Large Write", {2}, 57},
    {0x34, "Large Read", {2}, 89},
    {0x35, "Request Clock Description", {67}, 121},
    {0x35, "Create Unicode Controller Log Entry", {142}, 122},
    {0x36, "High Integrity Single Packet", {2}, 153},
    {0x36, "Configure and Reset", {244}, 154},
    {0x37, "High Integrity Block Command", {2}, 185},
    {0x38, "High Integrity Multiple Service", {2}, 217},
    {0x39, "High Integrity Large Write", {2}, 249},
    {0x3A, "High Integrity Large Read", {2}, 281},

    {0x4B, "Get Instances List", {104, 105, 106, 107, 108, 109, 110, 112, 113, 126, 127, 140, 141, 176, 177, 178,
                                  790, 791, 792, 793, 811, 813, 817, 818, 824, 841, 874, 878, 893, 934, 935, 936,
                                  1278}, 313},
    {0x4B, "PCCC Service", {103}, 314},
    {0x4B, "Memory Write", {114}, 315},
    {0x4B, "Debug", {142}, 316},
    {0x4B, "Acquire Semaphore", {116}, 317},
    {0x4B, "NVS Update", {161}, 318},
    {0x4B, "CST Update", {119}, 319},
    {0x4B, "Auto Generate Scan List", {168}, 320},
    {0x4B, "Modify Fault Bits", {115}, 321},
    {0x4B, "Reset Diagnostic Counters", {162, 163}, 322},
    {0x4B, "Clear Safety Task Fault", {820}, 323},
    {0x4B, "Expanded Read", {172}, 324},
    {0x4B, "Verify Fault Location", {71}, 326},
    {0x4B, "Register Record", {888}, 327},

    {0x4C, "Forward Open", {6}, 345},
    {0x4C, "Read", {106, 108, 109, 110, 114, 127, 142, 172, 178}, 346},
    {0x4C, "Issue Password", {0}, 347},
    {0x4C, "Release Semaphore", {116}, 348},
    {0x4C, "Remove I/O Forces", {105}, 349},
    {0x4C, "Direct Command Execute", {176, 177, 811}, 350},
    {0x4C, "Save Program", {794}, 351},
    {0x4C, "Remove SFC Forces", {104}, 352},
    {0x4C, "Enter Locked State", {820}, 353},
    {0x4C, "Diagnostic Reset", {126}, 356},
    {0x4C, "Clear Rapid Faults", {71}, 357},
    {0x4C, "Get And Clear Attribute", {246}, 358},
    {0x4C, "Refresh Record", {888}, 359},
    {0x4C, "Get AOI Trace", {115}, 360},

    {0x4D, "Write", {106, 108, 110, 127, 142}, 377},
    {0x4D, "Cancel Password", {0}, 378},
    {0x4D, "Insert", {109}, 379},
    {0x4D, "Deallocate", {114}, 380},
    {0x4D, "NVS Transfer", {161}, 381},
    {0x4D, "Enable I/O Forces", {105}, 382},
    {0x4D, "Direct Command Poll", {176, 177, 811}, 383},
    {0x4D, "Trigger", {178}, 384},
    {0x4D, "Restore Program", {794}, 385},
    {0x4D, "Search", {172}, 386},
    {0x4D, "Enable SFC Forces", {104}, 387},
    {0x4D, "Exit Locked State", {820}, 388},
    {0x4D, "Restart Sign On", {71}, 390},
    {0x4D, "Get Record", {888}, 391},

    {0x4E, "Forward Close", {6}, 409},
    {0x4E, "Read Modify Write", {106}, 410},
    {0x4E, "Remove", {109}, 411},
    {0x4E, "Modify Status Flags", {141}, 412},
    {0x4E, "Commit", {114}, 413},
    {0x4E, "Disable I/O Forces", {105}, 414},
    {0x4E, "Add Driver/Configure", {178}, 415},
    {0x4E, "Create ACD File", {142}, 416},
    {0x4E, "Get Information", {794}, 417},
    {0x4E, "Disable SFC Forces", {104}, 418},
    {0x4E, "Modify (aka Create)", {108}, 419},
    {0x4E, "Verify Parameters", {813}, 420},
    {0x4E, "Expanded Search", {172}, 421},
    {0x4E, "Add Tag Mapping", {113}, 422},

    {0x4F, "Assemble", {109}, 441},
    {0x4F, "ReConfigure", {105}, 442},
    {0x4F, "NVS Read", {161}, 443},
    {0x4F, "Offset Read", {106}, 444},
    {0x4F, "Remove Driver", {178}, 445},
    {0x4F, "Read ACD File Size", {142}, 446},
    {0x4F, "Read File", {794}, 447},
    {0x4F, "Save Snapshot", {114}, 448},
    {0x4F, "Attach", {813}, 449},
    {0x4F, "Metadata Read", {172}, 450},
    {0x4F, "Add Values", {841}, 451},
    {0x4F, "Delete Tags", {113}, 452},
    {0x4F, "Write Wire List", {104}, 453},
    {0x4F, "Attach", {791}, 453},

    {0x50, "Search", {109}, 473},
    {0x50, "Offset Write", {106}, 474},
    {0x50, "ReConfigure Initiate", {105}, 475},
    {0x50, "Read Driver Configuration", {178}, 476},
    {0x50, "Change Controller Key Switch", {142}, 477},
    {0x50, "Write File", {794}, 478},
    {0x50, "Delete Snapshot", {114}, 479},
    {0x50, "Detach", {813}, 480},
    {0x50, "Modify Value", {841}, 481},
    {0x50, "Add Trigger", {113}, 482},
    {0x50, "Get Registered Terminals", {878}, 483},
    {0x50, "Read Wire List", {104}, 484},
    {0x50, "Detach", {791}, 484},
    {0x50, "Add Trigger", {934, 936}, 515},

    {0x51, "Modify Code Segment", {109}, 505},
    {0x51, "Offset Read Modify Write", {106}, 506},
    {0x51, "ReConfigure Poll", {105}, 507},
    {0x51, "Set Trigger Condition", {178}, 508},
    {0x51, "Get File Details", {794}, 509},
    {0x51, "Begin Snapshot Download", {114}, 510},
    {0x51, "Override", {813}, 511},
    {0x51, "Query Value With MUID", {841}, 512},
    {0x51, "Read Trigger", {113, 934, 936}, 513},
    {0x51, "Override", {791}, 514},

    {0x52, "UnConnected Send", {6}, 537},
    {0x52, "UID Read", {109}, 538},
    {0x52, "ReConfigure Complete", {105}, 539},
    {0x52, "Read Trigger Condition", {178}, 540},
    {0x52, "Create File", {794}, 541},
    {0x52, "End Snapshot Download", {114}, 542},
    {0x52, "Command", {813}, 543},
    {0x52, "Query Value", {841}, 544},
    {0x52, "Retrieve Layout", {113}, 545},
    {0x52, "Command", {791}, 546},

    {0x53, "Get Rung Information", {109}, 569},
    {0x53, "Seek File", {794}, 570},
    {0x53, "Read Snapshot", {114}, 571},
    {0x53, "Clear All", {813}, 572},
    {0x53, "Query Full", {841}, 573},
    {0x53, "Clear", {113}, 574},
    {0x53, "Clear All", {791}, 575},

    {0x54, "NEW Forward Open", {6}, 601},
    {0x54, "Close File", {794}, 602},
    {0x54, "Write Snapshot", {114}, 603},
    {0x54, "Clear Failure", {813}, 604},
    {0x54, "Clear Failure", {791}, 605},

    {0x55, "Get Instance Attributes List", {104, 105, 106, 107, 108, 109, 110, 112, 126, 127, 140, 141, 176, 177,
                                            178, 790, 791, 792, 793, 811, 813, 824}, 633},
    {0x55, "Delete File", {794}, 634},
    {0x55, "Load Snapshot", {114}, 635},
    {0x55, "Transaction Start", {142}, 636},

    {0x56, "Insert Code Segment Dual Image", {109}, 665},
    {0x56, "Get Memory Block Address", {142}, 666},
    {0x56, "Add Tag Mapping", {112}, 667},
    {0x56, "Request Complete", {813}, 669},
    {0x56, "Create Directory", {794}, 670},
    {0x56, "Alarm Get Alarm Status", {817, 818, 934}, 672},
    {0x56, "Request Complete", {791}, 673},
    {0x56, "Command", {792}, 674},
    {0x56, "Force True", {790}, 675},

    {0x57, "Modify Code Segment Dual Image", {109}, 697},
    {0x57, "Delete Tag Mapping", {112}, 698},
    {0x57, "Un-Subscribe", {813}, 699},
    {0x57, "Transaction Abort", {142}, 700},
    {0x57, "Move / Rename", {794}, 701},
    {0x57, "Alarm Modify Control Flags", {817, 818, 934, 935}, 702},
    {0x57, "New Parameter Values", {791}, 703},
    {0x57, "Clear Failure", {792}, 704},

    {0x58, "Read Neutral Text By ID", {109}, 729},
    {0x58, "Is-Owner", {813}, 730},
    {0x58, "Get Tag Mapping List", {112}, 731},
    {0x58, "Transaction Poll", {142}, 732},
    {0x58, "Find First", {794}, 733},
    {0x58, "Alarm Acknowledge", {817, 818, 934}, 734},
    {0x58, "Is-Owner", {791}, 735},

    {0x59, "Modify Tag Mapping", {112}, 761},
    {0x59, "Transaction Commit", {142}, 762},
    {0x59, "Find Next", {794}, 763},
    {0x59, "Alarm Reset Latch", {817, 934}, 764},
    {0x59, "Change Mode", {791}, 765},

    {0x5A, "Find Close", {794}, 793},
    {0x5A, "Single Scan", {142}, 795},
    {0x5A, "Alarm Disable", {817, 818, 934}, 795},
    {0x5A, "Clear Neutral Text Cache", {109}, 796},
    {0x5A, "Initialize Parameter and Tag", {791}, 797},

    {0x5B, "Mount", {794}, 825},
    {0x5B, "Alarm Enable", {817, 818, 934}, 826},
    {0x5B, "Read All Neutral Text By ID", {109}, 827},
    {0x5B, "Define User Specified Sequence Identifier", {791}, 828},

    {0x5C, "Directory", {794}, 857},
    {0x5C, "Alarm Suppress", {817, 818, 934}, 858},
    {0x5C, "Register Connection", {142}, 859},
    {0x5C, "Read Last Debug Image", {109}, 860},

    {0x5D, "Change Directory", {794}, 889},
    {0x5D, "Alarm Unsuppress", {817, 818, 934}, 890},
    {0x5D, "Store Controller Log", {142}, 891},

    {0x5E, "UnMount", {794}, 921},
    {0x5E, "Alarm Clear Counter", {817, 818, 934}, 922},
    {0x5E, "Create Controller Log Entry", {142}, 923},
    {0x5E, "Large Data Read", {841}, 924},

    {0x5F, "Add Controller Log Force", {142}, 953},
    {0x5F, "Get Safety Information", {794}, 954},
    {0x5F, "Large Data Write", {841}, 955},
    {0x5F, "Alarm Get Sandbox Size", {817, 818}, 956},

    {0x60, "Download Start", {142}, 985},
    {0x60, "Alarm Sandbox Read", {817, 818}, 986},

    {0x61, "Download End", {142}, 1017},
    {0x61, "Alarm Sandox Write", {817, 818}, 1018},

    {0x62, "Download Abort", {142}, 1049},
    {0x62, "Shelve Alarm", {817, 818, 934, 935}, 1050},

    {0x63, "Register Operator Identity", {142}, 1081},
    {0x63, "Unshelve Alarm", {817, 818, 934, 935}, 1082},

    {0x64, "Unregister Operator Identity", {142}, 1113},
  };
}

constexpr WORD kFirstPlaceHolder = 0x65;
// Carries on the spacing of the class-specific list, whose last code, 0x64, has 1113: 1113 + 32 =
// 1145.
constexpr WORD kFirstPlaceHolderInternal = 1145;
constexpr WORD kPlaceHolderStep = 32;

// The order of the three parts sets the row indexes that as_GetServiceEntry takes, and the common
// names must come first so that the unknown name gets index 0.
std::vector<BuiltInServiceRow> MakeRows() {
  std::vector<BuiltInServiceRow> rows;
  // The internal code equals the service code, 0 to 24, which ends just below the 25 where the
  // class-specific numbers begin. Code 0 therefore maps to 0, the same answer the lookups give
  // when they find nothing.
  for (WORD code = 0; code < sizeof kCommonNames / sizeof kCommonNames[0]; ++code)
    rows.push_back({code, kCommonNames[code], kCommonServiceClass, code});
  // The returned list lives until the loop ends, and the rows keep only numbers and pointers to
  // literals from it. The group {0x56, "Alarm Get Alarm Status", {817, 818, 934}, 672} becomes
  // three rows that differ only in class, so 0x56 on class 818 finds 672.
  for (const ServiceGroup& group : ClassSpecificServices())
    for (WORD classId : group.classes) rows.push_back({group.code, group.name, classId, group.internalCode});
  // The last pass, i = 26, gives code 0x7F and internal code 1145 + 32 * 26 = 1977. With class 0,
  // a place holder is found by its internal code or by asking for class 0; 0x65 on class 2 finds
  // no row. The casts are needed because the sums are int, which braces do not narrow to WORD.
  for (WORD i = 0; i < sizeof kPlaceHolderNames / sizeof kPlaceHolderNames[0]; ++i)
    rows.push_back({static_cast<WORD>(kFirstPlaceHolder + i), kPlaceHolderNames[i], 0,
                    static_cast<WORD>(kFirstPlaceHolderInternal + kPlaceHolderStep * i)});
  return rows;
}

}  // namespace

const std::vector<BuiltInServiceRow>& BuiltInServiceRows() {
  // Built once, even if several threads make the first call together, and reused when the table is
  // freed and built again. Being static also keeps the returned reference valid after the function
  // returns.
  static const std::vector<BuiltInServiceRow> rows = MakeRows();
  return rows;
}
