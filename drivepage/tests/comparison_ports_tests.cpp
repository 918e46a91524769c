// The comparison thread's port checks as built, over instances of the drive database stand-in that the
// scripted model names as the port devices of its cache and online trees; the other phases scripted to pass.
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "kpl/base/utf.h"
#include "support/ComparisonThreadBed.h"
#include "support/RatingCases.h"

namespace compare_test {
namespace {

class PortPhases : public ComparisonThread {
 protected:
  // Returns the number of a new instance without a path. A failed creation is recorded as a test
  // failure and leaves 0, the number the tests use for a port without a device; EXPECT is used
  // since ASSERT needs a function returning void.
  LONG Create(LONG family, LONG config, LONG major, LONG minor) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    return si;
  }
  // Opens the drive at kDrivePath, which gives an instance with a path, unlike those from Create.
  // Both strings stay owned here; aux goes in by address, so the string freed afterwards is
  // whichever one the call left in it.
  LONG OnlineDrive1() {
    BSTR path = SysAllocString(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(path);
    SysFreeString(aux);
    return si;
  }
  // Sets what both trees hold at one port, with 0 for no device. A limit in times makes an answer
  // run out after that many reads, which lets a later pass see another device; the default of -1
  // sets no limit.
  void PortDevices(int port, LONG project, LONG drive, int times = -1) {
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(project)}, {},
                  times);
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(drive)}, {},
                  times);
  }
  static std::u16string Text(const RunScript& script, const std::string& name) {
    auto found = script.seenTexts.find(name);
    return found != script.seenTexts.end() ? std::u16string(found->second.GetString()) : u"<none>";
  }
};

// One device pair per port isolates one difference each: port 2 only in the drive, port 3 only in
// the project, port 4 with configuration 32 against 9. Port 6 changes between the passes, which
// shows whether the second pass clears a record before filling it again.
TEST_F(PortPhases, EachPortGetsAtMostOneBitAndASecondPassLeavesNoStaleText) {
  const LONG adapter22 = Create(0, 32, 2, 2);
  PortDevices(2, 0, adapter22);                        // only the drive
  PortDevices(3, Create(9, 0, 1, 1), 0);               // only the project
  PortDevices(4, Create(0, 32, 2, 2), Create(0, 9, 2, 2));  // another configuration
  // The same device at another revision, on the first pass only; the second pass finds the drive's alone.
  PortDevices(6, Create(20, 1, 1, 1), 0, 1);
  // This replaces the 0 just given for the drive at port 6, while the project's answer there is
  // good for one read. The first pass therefore compares 1.1 with 2.3, and the second finds no
  // project device beside the drive's 2.3.
  model_.Answer("GetModuleAttribute(2, 102, 6)", S_OK, {static_cast<int>(Create(20, 1, 2, 3))});
  PortDevices(5, Create(0, 32, 1, 1), 0);              // the module's port: skipped
  // A listed product code: after the first pass the cache's peripherals follow the drive and the ports are
  // checked again.
  model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {2192});
  RunScript script;
  script.commModulePort = 5;
  script.real = {"VerifyPortDevices", "UpdateAllPortsCCVData"};
  script.cacheSI = Create(20, 1, 3, 1);
  Run(script);

  // The last built phase is the second UpdateAllPortsCCVData: the records as the second pass left them.
  EXPECT_TRUE(script.seen["result"]);
  // CallsOf matches the beginning of a call, so leaving the port open counts the reads of every
  // port: 13 ports in each of two passes make 26. The next two checks show that ports 5 and 0 are
  // not among them.
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, ").size(), 2u * 13u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 5)").size(), 0u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 0)").size(), 0u);
  EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 131, 2, ").size(), 2u * 13u);
  EXPECT_EQ(script.seen["Bits1"], 0);
  EXPECT_EQ(script.seen["Bits2"], kPortOnlyInDrive);
  // The expected name is read from the database by the drive's own instance instead of being
  // written out, so the check holds whatever text the database gives. The caller frees the string.
  BSTR typeText = nullptr;
  ASSERT_EQ(schemaManager_->GetDeviceTextAttribute(adapter22, 15, &typeText), S_OK);
  EXPECT_EQ(Text(script, "DriveName2"), std::u16string(typeText));
  SysFreeString(typeText);
  EXPECT_EQ(script.seen["Bits3"], kPortOnlyInProject);
  EXPECT_EQ(script.seen["Bits4"], kPortCodesDiffer);
  EXPECT_EQ(script.seen["Bits5"], 0);
  // Presence follows the project's side: 0 at port 2, where only the drive has a device, and 1 at
  // port 3. The module's port counts as present although the check skipped it and left its bits at
  // 0.
  EXPECT_EQ(script.seen["Present5"], 1);
  EXPECT_EQ(script.seen["Present2"], 0);
  EXPECT_EQ(script.seen["Present3"], 1);
  EXPECT_TRUE(script.seen["PortsChanged"]);
  EXPECT_TRUE(script.seen["PortDeviceDifferences"]);
  // Port 6 on the first pass: bit 8 with the drive's revision kept.
  EXPECT_TRUE(script.seen["PortIdentityDifferences"]);
  // On the second pass only the drive has a device there: no revision text of the first pass stays.
  EXPECT_EQ(script.seen["Bits6"], kPortOnlyInDrive);
  EXPECT_EQ(script.seen["DriveMajor6"], 0);
  EXPECT_EQ(Text(script, "ProjectRevision6"), u"");
  EXPECT_EQ(Text(script, "DriveRevision6"), u"");
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

// A revision difference sets its own bit and keeps the drive's numbers, but does not count as
// changed ports. The second half checks that a one-sided device matters to the family comparison
// only by its family.
TEST_F(PortPhases, TheRevisionDifferenceKeepsTheDrivesRevisionAndFamiliesAreComparedThroughAModule) {
  PortDevices(6, Create(20, 1, 1, 1), Create(20, 1, 2, 3));
  RunScript revision;
  revision.real = {"VerifyPortDevices"};
  revision.cacheSI = Create(20, 1, 3, 1);
  Run(revision);
  EXPECT_EQ(revision.seen["Bits6"], kPortRevisionDiffers);
  EXPECT_EQ(revision.seen["DriveMajor6"], 2);
  EXPECT_EQ(revision.seen["DriveMinor6"], 3);
  // The minor revision is written with three digits, so 1.1 reads "1.001".
  EXPECT_EQ(Text(revision, "ProjectRevision6"), u"1.001");
  EXPECT_FALSE(revision.seen["PortsChanged"]);

  // Through a connected communication module (port 0 checked too): a device of family 9 on one side only is a
  // family difference; devices of family 0 on one side only are not.
  model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {1});
  // The two devices are 0/9 and 9/0, so the same number appears once as configuration and once as
  // family. Port 6 still answers with its two revisions, and the expected 0 for the first device
  // shows that a revision difference is no family difference.
  for (bool familyNine : {false, true}) {
    SCOPED_TRACE(familyNine);
    model_.ClearCalls();
    PortDevices(3, familyNine ? Create(9, 0, 1, 1) : Create(0, 9, 1, 1), 0);
    RunScript families;
    families.real = {"VerifyPortDevices", "ComparePortFamilies"};
    families.commModulePort = 5;
    families.cacheSI = Create(20, 1, 3, 1);
    Run(families);
    EXPECT_TRUE(families.seen["result"]);
    EXPECT_EQ(families.seen["DatalinkDifferences"], familyNine ? 1 : 0);
    // Without flag 130 the preceding test expects no read of port 0; with the flag it is read once
    // per run. The log is cleared at the start of each round, so the count covers this run alone.
    EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 102, 0)").size(), 1u);
  }
}

// Run online with ADCSupportedTxq answering 1, the check reports instead of asking: one message
// box collects the lines of all ports and the run stops. Each listed difference has a line for the
// drive's side and one for the project's.
TEST_F(PortPhases, OnlineWithAutomaticConfigurationTheDifferencesAreListedInOneBox) {
  model_.Answer("ADCSupportedTxq", S_OK, {1});
  PortDevices(2, 0, Create(0, 32, 2, 2));                   // only the drive
  PortDevices(4, Create(20, 0, 3, 1), Create(20, 1, 3, 1));  // another configuration
  PortDevices(6, Create(20, 1, 1, 1), Create(20, 1, 2, 3));  // another revision
  PortDevices(7, Create(9, 0, 1, 1), Create(64, 0, 1, 1));  // another family alone: no line
  RunScript script;
  script.real = {"VerifyPortDevices"};
  script.cacheSI = Create(20, 1, 3, 1);
  Run(script, TRUE);
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, kpl::test::ModalKind::MessageBox);
  EXPECT_EQ(CString(shown[0].caption.c_str()), LoadResourceText(8252));
  const CString box(shown[0].text.c_str());
  // Looks for the line anywhere in the box, so these checks fix the wording of the lines but not
  // their order.
  auto has = [&](const CString& line) { return box.Find(line) >= 0; };
  // Builds the type column as the box prints it: the device's type text filled with blanks to 16
  // characters, a longer text left whole. The instance is asked from the model itself, which works
  // because these port answers have no read limit.
  auto typeOf = [&](int port, int tree) {
    int si = 0;
    model_.GetModuleAttribute(tree, 102, port, &si);
    BSTR text = nullptr;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, 15, &text), S_OK);
    CString padded(text);
    SysFreeString(text);
    while (padded.GetLength() < 16) padded += u' ';
    return padded;
  };
  // Port 2 has no project device, so that side's line has 16 blanks in place of a type and the
  // text 8293 after the tab.
  const CString blanks(u' ', 16);
  EXPECT_TRUE(has(FormatCorrelationMessage(8294, 2, typeOf(2, 2), CString(u"\t"))));
  EXPECT_TRUE(has(FormatCorrelationMessage(8294, 2, blanks, CString(u"\t") + LoadResourceText(8293))));
  EXPECT_TRUE(has(FormatCorrelationMessage(8291, 4, CString(u"Config Extended"))));
  EXPECT_TRUE(has(FormatCorrelationMessage(8291, 4, CString(u"Config Base"))));
  EXPECT_TRUE(has(FormatCorrelationMessage(8295, 6, typeOf(6, 2), CString(u"2.003"))));
  EXPECT_TRUE(has(FormatCorrelationMessage(8295, 6, typeOf(6, 3), CString(u"1.001"))));
  EXPECT_FALSE(has(u"Port 7"));
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

// A rating-coded device at a port, listed in the box of port differences: the two ratings' texts differ exactly
// when the ratings do (their codes or their options), though the words of two codes or of one code with other
// options read the same; each line starts with its side's rating words.
TEST_F(PortPhases, ThePortsRatingTextsDifferExactlyWhenItsRatingsDo) {
  model_.Answer("ADCSupportedTxq", S_OK, {1});
  // Family, configuration and revision are fixed at 144, 4 and 3.1, so two instances made here can
  // differ only in rating code and options.
  const auto rated = [this](int code, int options) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, code, options, 0, 3, 1, &si), S_OK);
    return si;
  };
  const auto text = [this](LONG si, LONG id) {
    BSTR read = nullptr;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, id, &read), S_OK);
    CString value(read);
    SysFreeString(read);
    return value;
  };
  for (const drivepage_test::PortRatingCase& c : drivepage_test::kPortRatingCases) {
    SCOPED_TRACE(c.name);
    // The boxes of earlier cases are not cleared; remembering their number lets the scan below
    // start at the first box of this run.
    const size_t before = Boxes().size();
    const LONG drive = rated(c.driveCode, c.driveOptions), project = rated(c.projectCode, c.projectOptions);
    PortDevices(3, project, drive);
    RunScript script;
    script.real = {"VerifyPortDevices"};
    script.cacheSI = Create(20, 1, 3, 1);
    Run(script, TRUE);
    // The port's lines of the boxes this run showed: the drive's list comes first.
    std::vector<std::u16string> lines;
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    for (size_t box = before; box < shown.size(); ++box) {
      const CString all(shown[box].text.c_str());
      // Splits the box's text at line feeds. A last line without one ends at the text's length,
      // and stepping to end + 1 then ends the loop: for "a\nbc" the pieces are 0 to 1 and 2 to 4,
      // after which at is 5.
      for (int at = 0; at < all.GetLength();) {
        int end = all.Find(u'\n', at);
        if (end < 0) end = all.GetLength();
        const CString line = all.Mid(at, end - at);
        if (line.Find(u"Port 3: ") == 0) lines.push_back(line.GetString());
        at = end + 1;
      }
    }
    // Either part is enough for a difference: the same code with other options has to be listed
    // just like another code. With both equal, no line for port 3 may appear.
    const bool differ = c.driveCode != c.projectCode || c.driveOptions != c.projectOptions;
    if (!differ) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0], lines[1]);
    // The drive's type text serves for both expected lines, since both instances have the same
    // family and configuration.
    CString type = text(drive, 15);
    while (type.GetLength() < 16) type += u' ';
    const auto words = [&](LONG si) {
      return FormatCorrelationMessage(8292, 3, type, text(si, 31) + u" " + text(si, 37) + u" ");
    };
    // Searching backwards from position 0 tests whether the line starts with the words. What
    // follows them is left open, as that is where two ratings with the same words may differ.
    EXPECT_EQ(lines[0].rfind(words(drive).GetString(), 0), 0u) << kpl::Utf8FromUtf16(lines[0]);
    EXPECT_EQ(lines[1].rfind(words(project).GetString(), 0), 0u) << kpl::Utf8FromUtf16(lines[1]);
  }
}

// Direction 0 is the upload and 1 the download. The four ports hold a device only in the drive,
// one only in the project, one of another configuration and one of another revision, so each way
// of resolving a difference is met once.
TEST_F(PortPhases, DifferencesAreResolvedInTheCacheTreeByDirection) {
  model_.Answer("AddPeripheral", S_OK);
  model_.Answer("DeletePeripheral", S_OK);
  model_.Answer("ChangeFirmwareRevision", E_FAIL);  // the language form takes over
  model_.Answer("ChangeFirmwareRevisionLanguage", S_OK, {0});
  const LONG onlyDrive = Create(0, 32, 2, 2);
  PortDevices(2, 0, onlyDrive);
  PortDevices(3, Create(9, 0, 1, 1), 0);
  PortDevices(4, Create(20, 0, 3, 1), Create(20, 1, 3, 1));
  PortDevices(6, Create(20, 1, 1, 1), Create(20, 1, 2, 3));
  BSTR key = nullptr;
  ASSERT_EQ(schemaManager_->GetDeviceDefinition(onlyDrive, &key), S_OK);
  // The definition of the drive's device at port 2 is kept to check that the instance added to the
  // project is created from that very definition.
  const std::string definition = kpl::Utf8FromUtf16(kpl::com::BstrView(key));
  SysFreeString(key);
  for (int direction : {0, 1}) {
    SCOPED_TRACE(direction);
    model_.ClearCalls();
    control().ClearCalls();
    RunScript script;
    script.real = {"VerifyPortDevices", "ResolvePortDifferences"};
    script.direction = direction;
    script.cacheSI = Create(20, 1, 3, 1);
    script.onlineSI = Create(20, 1, 3, 1);
    Run(script);
    EXPECT_TRUE(script.seen["result"]);
    const std::vector<drivedb::test::CallRecord> created = control().Calls("CreateSchemaInstanceV2");
    // The cache tree takes the drive's revision 2.3 at port 6 in both directions. The first call
    // fails each time, so exactly one call of the language form has to follow it.
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevision(3, 6, 2, 3)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionLanguage(3, 6, 2, 3, 0)").size(), 1u);
    EXPECT_TRUE(script.seen["PeripheralRevisionChanged"]);
    // The device only the project holds (port 3): an upload takes the drive's side, removing it; a download
    // cannot give the drive a device and leaves it.
    EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 3").size(), 0u);
    EXPECT_EQ(model_.CallsOf("DeletePeripheral(3, 3)").size(), direction == 0 ? 1u : 0u);
    if (direction == 1) {
      EXPECT_TRUE(created.empty());
      // Named without arguments, the call is matched for every port, so this also rules out a
      // change at ports 2 and 4 during a download.
      EXPECT_TRUE(model_.CallsOf("AddPeripheral").empty());
      EXPECT_TRUE(model_.CallsOf("DeletePeripheral").empty());
      EXPECT_FALSE(script.seen["PeripheralsAdded"]);
      continue;
    }
    // Two instances are created, for ports 2 and 4; the revision at port 6 is changed in place and
    // port 3 only loses its device.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].inputs.at(1), definition);
    EXPECT_EQ(created[0].bracketDepth, 1);
    EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 2, ").size(), 1u);
    // A device of another configuration is not altered in place: the project's is deleted and the
    // drive's added at the same port. Port 2 was empty and needs only the addition.
    EXPECT_EQ(model_.CallsOf("DeletePeripheral(3, 4)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 4, ").size(), 1u);
    EXPECT_TRUE(script.seen["PeripheralsAdded"]);
    EXPECT_TRUE(script.seen["DriveConfigChanged"]);
  }
}

// The project's module is always at port 5. A drive port of 4 leads to the question of moving it,
// unless the port is taken or automatic configuration reports the mismatch instead; a drive port
// of 5 goes straight to comparing the two modules.
TEST_F(PortPhases, TheConnectedModuleIsMatchedAndMovedToTheDrivesPort) {
  struct Case {
    const char* name;
    BOOL online;
    bool autoConfig;
    int drivePort;
    bool portTaken;
    bool otherRevision;
    bool textFails, pathFails;
    BOOL result;
    int answer = IDOK;  // to the question whether the project's module moves
  };
  const Case cases[] = {
      {"moved to a free port", FALSE, false, 4, false, false, false, false, TRUE},
      {"left where it is", FALSE, false, 4, false, false, false, false, FALSE, IDCANCEL},
      {"the drive's port taken", FALSE, false, 4, true, false, false, false, FALSE},
      {"online with automatic configuration", TRUE, true, 4, false, false, false, false, FALSE},
      {"another revision", FALSE, false, 5, false, true, false, false, TRUE},
      {"text 115 unreadable", FALSE, false, 5, false, false, true, false, FALSE},
      {"path unreadable", FALSE, false, 5, false, false, false, true, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ClearCalls();
    // The path fault belongs to the control and would otherwise stay in force for whatever case
    // comes after it.
    control().ClearFaults();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    // Drive1 itself stands for the drive's module: an instance with a path of its own.
    const LONG projectModule = Create(20, 1, c.otherRevision ? 1 : 3, 1);
    const LONG driveModule = OnlineDrive1();
    // Model answers outlast a case, so the 0 must be given as well: without it, the cases after
    // the one with automatic configuration would still read 1.
    model_.Answer("ADCSupportedTxq", S_OK, {c.autoConfig ? 1 : 0});
    model_.Answer("ChangePeripheralPort", S_OK);
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {c.drivePort});
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(projectModule)});
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(c.drivePort) + ")", S_OK,
                  {static_cast<int>(driveModule)});
    if (c.drivePort != 5) {
      // Free (or taken) before the move, the project's module there after it.
      model_.Answer("GetModuleAttribute(3, 102, 4)", S_OK, {c.portTaken ? static_cast<int>(Create(9, 0, 1, 1)) : 0},
                    {}, 1);
      model_.AnswerAfter("GetModuleAttribute(3, 102, 4)", S_OK, {static_cast<int>(projectModule)});
    }
    model_.Answer("GetModuleTextAttribute(1, 115, 0)", c.textFails ? E_FAIL : S_OK, {}, u"Drive1");
    if (c.pathFails) {
      drivedb::test::FaultRule rule;
      rule.operation = "GetPath";
      control().AddFault(rule);
    }
    RunScript script;
    script.real = {"VerifyConnectedCommModule"};
    script.cacheSI = Create(20, 1, 3, 1);
    boxAnswer_ = c.answer;
    Run(script, c.online);
    // The answer is a fixture member, so a Cancel left here would also answer the boxes of later
    // runs.
    boxAnswer_ = IDOK;
    EXPECT_EQ(script.seen["result"], c.result);
    const size_t moves = model_.CallsOf("ChangePeripheralPort(3, " + std::to_string(projectModule) + ", 5, 4)").size();
    // Only the first two cases are asked: both have drive port 4, free and without automatic
    // configuration. The first answers OK and expects one move from port 5 to 4, the second
    // answers Cancel and expects none.
    const bool asked = c.drivePort == 4 && !c.portTaken && !c.autoConfig;
    EXPECT_EQ(moves, asked && c.answer == IDOK ? 1u : 0u);
    if (asked) {
      // The move changes the project: the user is asked first, and Cancel stops the run with nothing taken.
      const std::vector<kpl::test::ModalInfo> asking = Boxes();
      ASSERT_EQ(asking.size(), 1u);
      EXPECT_EQ(asking[0].text,
                u"The drive's communication module is at port 4, the project's at port 5. OK moves the project's "
                u"module to the drive's port; Cancel stops the comparison and leaves the module as it is.");
      // The mask keeps just the button part of the style, so the box's icon may change without
      // breaking the check.
      EXPECT_EQ(asking[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
      EXPECT_EQ(script.seen["UserCancelled"] != 0, c.answer != IDOK);
    }
    if (moves == 1) {
      EXPECT_TRUE(script.seen["ModuleMoved"]);
      EXPECT_TRUE(script.seen["PortsChanged"]);
      EXPECT_EQ(script.seen["CommModulePort"], 4);
      // After the move the run must work with port 4, so flag 131 is read there for the module.
      EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 131, 2, 4)").size(), 1u);
    }
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    if (c.portTaken) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown[0].templateId, 9033u);
      EXPECT_TRUE(script.seen["UserCancelled"]);
    }
    // Message 172 takes the drive's port first and the project's second. The run fails without
    // being marked as cancelled, because the user was only informed.
    if (c.autoConfig) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(CString(shown[0].text.c_str()), FormatCorrelationMessage(172, 4, 5));
      EXPECT_FALSE(script.seen["UserCancelled"]);
    }
    // Another revision does not fail this phase: it is recorded and the run goes on without a box.
    if (c.otherRevision) {
      EXPECT_EQ(script.seen["ModuleDifferences"], kPortRevisionDiffers);
      EXPECT_TRUE(script.seen["PortIdentityDifferences"]);
      EXPECT_TRUE(shown.empty());
    }
  }
}

// A connected module of another type than the drive's: the mismatch dialog names the multi-drive adapter (family
// 0, configuration 140, whose type text does not say so) as one, and the comparison ends.
TEST_F(PortPhases, TheConnectedModulesMismatchNamesTheMultiDriveAdapterAsOne) {
  std::u16string projectText;
  duringDialog_ = [&](kpl::test::Session& session) {
    // The text is taken while the dialog is open, as its controls cannot be read after Run
    // returns. The hook is also called for message boxes, hence the test of the kind.
    if (session.info().kind == kpl::test::ModalKind::Dialog) projectText = session.control(7580).text();
  };
  const LONG projectModule = Create(0, 140, 1, 1);
  const LONG driveModule = OnlineDrive1();
  model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {5});
  model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
  model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(projectModule)});
  model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(driveModule)});
  RunScript script;
  script.real = {"VerifyConnectedCommModule"};
  script.cacheSI = Create(20, 1, 3, 1);
  Run(script, FALSE);
  EXPECT_FALSE(script.seen["result"]);
  EXPECT_TRUE(script.seen["UserCancelled"]);
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].templateId, 9031u);
  EXPECT_EQ(projectText, u"Node Adapter (Multi-Drive)");
  // The hook holds a reference to the local projectText, so it is removed before that variable
  // goes out of scope.
  duringDialog_ = nullptr;
}

// The project's module is compared with the drive's first by type, which ends the run on a
// mismatch, then by revision, which is taken over from the drive offline and only reported online
// with automatic configuration.
TEST_F(PortPhases, TheModuleOfAMultiDriveConnectionByTypeAndRevision) {
  model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {1});
  model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {5});
  model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
  const LONG online = OnlineDrive1();  // standing for the drive's module: 3.1, with a revision text
  // Stands for the instance that a revision change gives back. The run has to continue with this
  // number as its cache module in place of the project's old one.
  const LONG recreated = Create(20, 1, 3, 1);
  std::u16string projectText;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().kind == kpl::test::ModalKind::Dialog) projectText = session.control(7580).text();
  };
  struct Case {
    const char* name;
    LONG project;
    BOOL online;
    bool autoConfig;
    HRESULT change;  // of ChangeFirmwareRevision; the language form answers S_OK
    BOOL result;
  };
  const Case cases[] = {
      {"another module", Create(0, 140, 1, 1), FALSE, false, S_OK, FALSE},
      {"revision taken over", Create(20, 1, 1, 1), FALSE, false, S_OK, TRUE},
      {"revision through the language form", Create(20, 1, 1, 1), FALSE, false, E_FAIL, TRUE},
      {"online with automatic configuration", Create(20, 1, 1, 1), TRUE, true, S_OK, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    model_.Answer("ADCSupportedTxq", S_OK, {c.autoConfig ? 1 : 0});
    model_.Answer("ChangeFirmwareRevision(3, 5, 3, 1)", c.change, {static_cast<int>(recreated)});
    model_.Answer("ChangeFirmwareRevisionLanguage(3, 5, 3, 1, 0)", S_OK, {static_cast<int>(recreated)});
    RunScript script;
    script.real = {"VerifyCommModuleMatches"};
    script.networkPortDevice = TRUE;
    script.cacheCommPortSI = static_cast<int>(c.project);
    script.onlineCommPortSI = static_cast<int>(online);
    script.cacheSI = Create(20, 1, 3, 1);
    script.onlineSI = online;
    Run(script, c.online);
    EXPECT_EQ(script.seen["result"], c.result);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_FALSE(shown.empty());
    if (std::string(c.name) == "another module") {
      EXPECT_EQ(shown[0].templateId, 9029u);
      // Family 0 configuration 140 without "Multi" in its type text: the suffix says what it is.
      EXPECT_EQ(projectText, u"Node Adapter (Multi-Drive)");
      EXPECT_TRUE(script.seen["UserCancelled"]);
      EXPECT_EQ(shown.size(), 1u);
      continue;
    }
    if (c.autoConfig) {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(CString(shown[0].text.c_str()), FormatCorrelationMessage(175, CString(u"1.001"), CString(u"3.001")));
      EXPECT_EQ(CString(shown[1].text.c_str()), LoadResourceText(9043));
      // As a beginning, this name also matches the language form, so neither way of changing the
      // revision may have been used.
      EXPECT_TRUE(model_.CallsOf("ChangeFirmwareRevision").empty());
      continue;
    }
    EXPECT_EQ(shown[0].templateId, 9030u);
    // The opening parenthesis keeps the language form out of this count. That form is expected
    // only where the first call failed.
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevision(3, 5, 3, 1)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionLanguage(3, 5, 3, 1, 0)").size(), c.change == S_OK ? 0u : 1u);
    EXPECT_EQ(script.seen["CacheCommPortSI"], recreated);
    EXPECT_TRUE(script.seen["RevisionChanged"]);
  }
  duringDialog_ = nullptr;
}

// Two values are meant to be copied from the drive: parameter 15 of the module, 3 becoming 4, and
// parameter 124 of the drive at port 1, 11 becoming 12. Port 0 has equal values on both sides and
// port 2 an adapter of family 0, so neither may lead to a write.
TEST_F(PortPhases, NodeAddressesOfAMultiDriveConnectionAreTakenFromTheDrive) {
  model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {1});
  CComPtr<IQXDriveParameter> parameters;
  ASSERT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
  const LONG projectModule = Create(0, 140, 1, 1);
  const LONG driveModule = Create(0, 140, 1, 1);
  ASSERT_EQ(parameters->SetParameterValue(driveModule, 15, 4), S_OK);
  const LONG projectDrive1 = Create(9, 0, 1, 1), driveDrive1 = Create(9, 0, 1, 1);
  ASSERT_EQ(parameters->SetParameterValue(driveDrive1, 124, 12), S_OK);
  const LONG projectAdapter = Create(0, 32, 2, 2), driveAdapter = Create(0, 32, 2, 2);
  PortDevices(0, Create(9, 0, 1, 1), Create(9, 0, 1, 1));
  PortDevices(1, projectDrive1, driveDrive1);
  PortDevices(2, projectAdapter, driveAdapter);  // family 0: no node address
  // Each dialog adds two pairs, first the node addresses and then the module's values, with the
  // project's text first and the drive's second in both.
  std::vector<std::pair<std::u16string, std::u16string>> lists;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().kind != kpl::test::ModalKind::Dialog) return;
    lists.push_back({session.control(7580).text(), session.control(7581).text()});
    lists.push_back({session.control(7589).text(), session.control(7590).text()});
  };
  struct Case {
    const char* name;
    int productType;
    BOOL ask;
    BOOL result;
  };
  const Case cases[] = {{"other product type", 123, FALSE, FALSE}, {"without asking", 136, FALSE, TRUE},
                        {"asking first", 136, TRUE, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists.clear();
    // The instances are shared by all cases, and a successful run leaves 4 and 12 in the project.
    // Without setting them back, the next case would find nothing to copy and its expected writes
    // would be missing.
    ASSERT_EQ(parameters->SetParameterValue(projectModule, 15, 3), S_OK);  // as before an earlier case's copy
    ASSERT_EQ(parameters->SetParameterValue(projectDrive1, 124, 11), S_OK);
    // Has to come after the two settings above, which would otherwise be counted among the writes
    // of the run.
    control().ClearCalls();
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {c.productType});
    RunScript script;
    script.real = {"VerifyPortDevices", "VerifyDriveNodeMatches"};
    script.flags = {{"PortsChanged", TRUE}};
    script.commModulePort = 5;
    script.ask = c.ask;
    script.cacheCommPortSI = static_cast<int>(projectModule);
    script.onlineCommPortSI = static_cast<int>(driveModule);
    script.cacheSI = Create(20, 1, 3, 1);
    Run(script);
    EXPECT_EQ(script.seen["result"], c.result);
    // Each write is noted as instance:parameter=value, so one comparison checks the target, the
    // value and the order, the module before the drive.
    std::vector<std::string> writes;
    for (const drivedb::test::CallRecord& call : control().Calls("SetParameterValue"))
      writes.push_back(call.inputs.at(0) + ":" + call.inputs.at(1) + "=" + call.inputs.at(2));
    bool adapterTouched = false;
    for (const drivedb::test::CallRecord& call : control().Calls("GetParameterValue"))
      adapterTouched = adapterTouched || call.inputs.at(0) == std::to_string(projectAdapter) ||
                       call.inputs.at(0) == std::to_string(driveAdapter);
    EXPECT_FALSE(adapterTouched);
    if (!c.result) {
      EXPECT_TRUE(writes.empty());
      continue;
    }
    // Only the differing values, each into the project.
    EXPECT_EQ(writes, (std::vector<std::string>{std::to_string(projectModule) + ":15=4",
                                                std::to_string(projectDrive1) + ":124=12"}));
    if (c.ask) {
      ASSERT_EQ(lists.size(), 2u);
      EXPECT_EQ(Boxes().at(0).templateId, 9041u);
      EXPECT_EQ(lists[0].second, u"12");  // the drive's node addresses above 0 (port 0's are 0)
      EXPECT_EQ(lists[0].first, u"11");
      // Of the five places only the second differs from 0; it shows parameter 15 of the module, 3
      // in the project and 4 in the drive.
      EXPECT_EQ(lists[1].first, u"0,3,0,0,0");
      EXPECT_EQ(lists[1].second, u"0,4,0,0,0");
    } else {
      EXPECT_TRUE(lists.empty());
    }
  }
  duringDialog_ = nullptr;
}

}  // namespace
}  // namespace compare_test
