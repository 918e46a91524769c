// drivehost define of the sixteen-datalink drives (types 110, 128, 140, 142 and 143), each step a process of its
// own: the type definition's fields, where the safety format of the connection is chosen, show the names of their
// choices, and the choice is stored and shown again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostSafetyFormatTest : public host::testing::DriveHostFixture {
 protected:
  // The session lines that add drive K of `type` to `file`, in the card-only format or as added directly: a
  // node-addressed type (110, 140) on the node bridge Dnb added first, whose network it needs.
  static std::string AddLines(const std::string& file, const std::string& type, bool cardOnly = true) {
    const bool nodeAddressed = type == "110" || type == "140";
    return (nodeAddressed ? "add " + file + " --type 7 --name Dnb --address 1\n" : std::string()) + "add " + file +
           " --type " + type + (cardOnly ? " --config-id 16777333" : "") + " --name K --address " +
           (nodeAddressed ? "11 --parent Dnb" : "192.168.1.50") + " --no-define\n";
  }
  // walk.xml holding drive K of `type` in the card-only format (its definition OK'd once, as ok.txt answers it)
  // and direct.xml the same drive as added; false with the session's output in `out` when the session fails.
  bool AddCardOnlyAndDirect(const std::string& type, std::string& out) {
    Write("add.txt", "new walk.xml --force\n" + AddLines("walk.xml", type) + "define walk.xml K --ui ok.txt\n"
                     "new direct.xml --force\n" + AddLines("direct.xml", type, false));
    return Run("session add.txt", &out) == 0;
  }
};

TEST_F(DriveHostSafetyFormatTest, TheFieldsShowTheNamesOfTheirChoicesAndTheSafetyFormatIsStored) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  struct Case {
    const char* type;
    const char* address;
  };
  // The node-addressed drives on the node bridge Dnb's network: the controller has none.
  const Case cases[] = {{"110", "11 --parent Dnb"},
                        {"128", "192.168.1.40"},
                        {"140", "12 --parent Dnb"},
                        {"142", "192.168.1.42"},
                        {"143", "192.168.1.43"}};
  std::string session = "new p.xml\nadd p.xml --type 7 --name Dnb --address 1\n";
  for (const Case& c : cases)
    session += std::string("add p.xml --type ") + c.type + " --name T" + c.type + " --address " + c.address +
               " --no-define\n";
  Write("add.txt", session);
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::string configuration = "  1: \"\" hidden | \"Configuration:\" disabled read-only | \"Configuration 1\"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string name = std::string("T") + c.type;
    Write("choose.txt", "dialog 9026 { dump; grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\n"
                        "msgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui choose.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, configuration)) << out;
    EXPECT_TRUE(Has(out, "  2: \"\" hidden | \"Safety:\" disabled read-only | \"None\"\n")) << out;
    EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;

    Write("look.txt", "dialog 9026 { dump; press 2 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, configuration)) << out;
    EXPECT_TRUE(Has(out, "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Integrated safety\"\n")) << out;
  }
}

// The card-only safety format (configuration id 0x1000075), whose card lives in four properties of the module: its
// revision choices are the catalogue's (none other than its own here, which the dialog says), and the host is told "dirty" exactly when the file changes. An untouched OK of a module added without its definition
// stores the card's settings (it said "not dirty"); the next untouched OK, and a port choice taken back in the
// card's dialog, change no byte and say "not dirty" (the take-back said "dirty"); a port choice kept is stored.
TEST_F(DriveHostSafetyFormatTest, TheCardOnlyFormatTellsTheHostExactlyWhatItStores) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  Write("back.txt", "dialog 9026 { press 305; press 305; press 1 }\ndialog 9027 { select 271 \"index:1\"; press 1 }\n"
                    "dialog 9027 { select 271 \"index:0\"; press 1 }\n");
  Write("move.txt", "dialog 9026 { press 305; press 1 }\ndialog 9027 { select 271 \"index:1\"; press 1 }\n"
                    "msgbox any { answer 6 }\n");
  Write("look.txt", "dialog 9026 { dump; press 2 }\n");
  Write("add.txt", "new p.xml\nadd p.xml --type 128 --config-id 16777333 --name K --address 192.168.1.50 --no-define\n"
                   "define p.xml K --ui look.txt\ndefine p.xml K --ui ok.txt\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  // The revision choices hold what the catalogue holds of the format: the module's revision 3.1 alone (no major
  // was offered, and minors 1 to 10, so that 3.2 became the module's revision, which the catalogue lacks).
  EXPECT_TRUE(Has(out, "COMBOBOX id=202 \"3\" style=0x50010003 ex=0x00000004 (105,7 60x83) focus items=1 sel=0"))
      << out;
  EXPECT_TRUE(Has(out, "COMBOBOX id=271 \"1\" style=0x50010003 ex=0x00000004 (173,7 60x83) items=1 sel=0")) << out;
  // The type definition shows the format as its own safety choice (it read "None", the first configuration's
  // drive without safety, and no choice could take the format back).
  EXPECT_TRUE(Has(out, "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Safety card only\"\n")) << out;
  // The catalogue holds no major revision of the format (from 13 on): the dialog says that none other can be had.
  EXPECT_TRUE(Has(out, "STATIC id=213 \"No other major revision is available for a module in the safety card only "
                       "format: the module keeps its revision.\"")) << out;
  EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
  const std::string stored = ReadFile("p.xml");
  EXPECT_TRUE(Has(stored, "<SafetyCardPort>4</SafetyCardPort>")) << stored;
  Write("again.txt", "define p.xml K --ui ok.txt\ndefine p.xml K --ui back.txt\n");
  ASSERT_EQ(Run("session again.txt", &out), 0) << out;
  EXPECT_EQ(out.find("[ok] define: K: S_OK, dirty"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, not dirty")) << out;
  EXPECT_EQ(ReadFile("p.xml"), stored);
  ASSERT_EQ(Run("define p.xml K --ui move.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
  EXPECT_TRUE(Has(ReadFile("p.xml"), "<SafetyCardPort>5</SafetyCardPort>"));
}

// The card-only safety format holds no drive: its drive page, and a comparison by either engine, say so and why,
// in place of a path the project was said to lack (the worker's) or a command that could not be pressed (the
// dialogs engine's); nothing is compared and no byte of the project changes. One process, against the default
// network, whose standard drive answers at the module's address.
TEST_F(DriveHostSafetyFormatTest, TheCardOnlyFormatSaysWhyItHoldsNoDriveToShowOrCompare) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("add.txt", "new p.xml\nadd p.xml --type 128 --config-id 16777333 --name K --address 192.168.1.20 --no-define\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::string before = ReadFile("p.xml");
  const std::string why = "This module's format holds the safety option card alone: the project keeps no drive for "
                          "it, so the page shows no drive and the module cannot be compared with a drive.";
  for (const char* engine : {"worker", "dialogs"}) {
    SCOPED_TRACE(engine);
    EXPECT_EQ(Run(std::string("compare p.xml K --engine ") + engine, &out), 2) << out;
    EXPECT_TRUE(Has(out, why)) << out;
    EXPECT_FALSE(Has(out, "holds no path to the drive")) << out;
  }
  ASSERT_EQ(Run("page p.xml K --page drive", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] page: K: the drive page shows no device: \"" + why)) << out;
  EXPECT_EQ(ReadFile("p.xml"), before);
}

// A links-and-card module that leaves the card's format for "None" and comes back to "Integrated safety" in one
// opening gets its own card back: its revision, keying, values and port, whatever the user set in it before
// (given the card's revision and keying, moved the card, or moved it in the same opening before the toggle), and
// an input link that carried a parameter of the card, cleared when the card went, carries it again. OK then asks
// nothing, tells the host "not dirty" and changes no byte of the project (a new default card, "A safety card is
// added", was put in its place and the link stayed empty).
TEST_F(DriveHostSafetyFormatTest, LeavingTheCardsFormatAndComingBackKeepsTheModulesOwnCard) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  const std::string toggle =
      "grid 219 { choose 2 2 \"None\" }; grid 219 { choose 2 2 \"Integrated safety\" }; dump; press 1 }\n";
  const std::string plainToggle = "dialog 9026 { " + toggle;
  const std::string moveThenToggle =
      "dialog 9026 { press 305; " + toggle + "dialog 294 { select 271 \"index:2\"; press 1 }\n";
  // The first input link carries parameter 3 of the card at port 1; the box that tells of a cleared or moved link
  // is answered.
  const std::string link =
      "ddb-answer UI-14 \"10003\"\ndialog 9026 { grid 221 { click 4 1 }; press 1 }\nmsgbox any { answer 6 }\n";
  const std::string linkBox = "msgbox any { answer 1 }\n";
  struct Case {
    const char* name;
    std::string prepare;  // a definition of the card before the toggle, "" for the card as added
    std::string toggle;   // the opening that leaves the card's format and comes back
    bool linked;
  };
  const Case cases[] = {
      {"as added", "", plainToggle, false},
      {"revised and keyed",
       "dialog 9026 { press 305; press 1 }\n"
       "dialog 294 { select 272 \"index:1\"; select 316 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n",
       plainToggle, false},
      {"moved",
       "dialog 9026 { press 305; press 1 }\ndialog 294 { select 271 \"index:2\"; press 1 }\nmsgbox any { answer 6 }\n",
       plainToggle, false},
      {"moved in the same opening", "", moveThenToggle, false},
      {"a link to the card", link, plainToggle + linkBox, true},
      {"a link to the card moved in the same opening", link, moveThenToggle + linkBox + linkBox, true},
  };
  std::string session = "new p.xml\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    session += "add p.xml --type 142 --name S" + std::to_string(i) + " --address 192.168.1." +
               std::to_string(40 + i) + " --no-define\n";
  Write("add.txt", session);
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  Write("card.txt", "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  const std::string linkShown = "  4: \"\" hidden read-only | \"P1_SafetyParameter3\"";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string name = "S" + std::to_string(i);
    ASSERT_EQ(Run("define p.xml " + name + " --ui card.txt", &out), 0) << out;
    if (!c.prepare.empty()) {
      Write("prepare.txt", c.prepare);
      ASSERT_EQ(Run("define p.xml " + name + " --ui prepare.txt", &out), 0) << out;
      ASSERT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
    }
    const std::string before = ReadFile("p.xml");
    Write("toggle.txt", c.toggle);
    ASSERT_EQ(Run("define p.xml " + name + " --ui toggle.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, not dirty")) << out;
    EXPECT_FALSE(Has(out, "A safety card is added")) << out;
    EXPECT_EQ(Has(out, linkShown), c.linked) << out;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
}

// A card-only module given another configuration, or the links-and-card format, becomes the drive that choice
// makes of a module of the first configuration: its drive and communication adapter (an adapter-less drive at
// port -1 was built), the module's safety following the format, none of the card-only properties, and under the
// links-and-card format the card's child in its place after the adapter with its scripts (it was written before
// the adapter, without them), the card being the card-only card (its revision, keying and port). The next
// untouched OK says "not dirty" and changes no byte (every later opening found uncommitted changes).
TEST_F(DriveHostSafetyFormatTest, LeavingTheCardOnlyFormatBuildsTheDriveTheSameChoiceBuildsDirectly) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  // The links-and-card format also with its card given another revision and keying in the same opening (the
  // card's button, then its dialog): a new default card took its place.
  const std::string cardDialog = "dialog 294 { select 272 \"index:1\"; select 316 \"index:0\"; press 1 }\n";
  const std::string sameCard =
      "dialog 294 { select 273 \"2\"; select 316 \"index:0\"; select 271 \"4\"; press 1 }\n";
  struct Case {
    const char* choice;
    bool cardRevised;
  };
  const Case cases[] = {{"1 2 \"Configuration 2\"", false},
                        {"1 2 \"Configuration 20\"", false},
                        {"2 2 \"Integrated safety\"", false},
                        {"2 2 \"Integrated safety\"", true}};
  for (const char* type : {"110", "128", "140", "142", "143"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.choice + (c.cardRevised ? " with the card revised" : ""));
      ASSERT_TRUE(AddCardOnlyAndDirect(type, out)) << out;
      ASSERT_TRUE(Has(ReadFile("walk.xml"), "<SafetyCardPort>4</SafetyCardPort>"));
      Write("choose.txt", std::string("dialog 9026 { grid 219 { choose ") + c.choice + " }; " +
                              (c.cardRevised ? "press 305; " : "") + "press 1 }\n" +
                              (c.cardRevised ? cardDialog : "") + "msgbox any { answer 6 }\n");
      ASSERT_EQ(Run("define walk.xml K --ui choose.txt", &out), 0) << out;
      EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
      // The card-only module's card keeps the card-only card's revision 1.2, exact keying and port 4: the drive
      // chosen directly is given the same card in its card's dialog first.
      const bool card = std::string(c.choice).find("Integrated safety") != std::string::npos;
      Write("direct.txt", std::string("dialog 9026 { grid 219 { choose ") + c.choice + " }; " +
                              (card ? "press 305; " : "") + (c.cardRevised ? "press 305; " : "") + "press 1 }\n" +
                              (card ? sameCard : "") + (c.cardRevised ? cardDialog : "") + "msgbox any { answer 6 }\n");
      ASSERT_EQ(Run("define direct.xml K --ui direct.txt", &out), 0) << out;
      const std::string walked = ReadFile("walk.xml");
      EXPECT_EQ(ReadComparable("walk.xml"), ReadComparable("direct.xml"));
      EXPECT_FALSE(Has(walked, "SafetyCardPort")) << walked;
      ASSERT_EQ(Run("define walk.xml K --ui ok.txt", &out), 0) << out;
      EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, not dirty")) << out;
      EXPECT_FALSE(Has(out, "uncommitted")) << out;
      EXPECT_EQ(ReadFile("walk.xml"), walked);
    }
  }
}

// A card-only module given the links-and-card format, its card revised, keyed and moved in the card's dialog:
// the drive made after the definition holds the card as the user left it, byte for byte as the same choices
// made directly leave it. (Put at the port the drive's adapter took once the drive was made, which the dialog
// offered then, the card lost its revision to a default card; the model now puts such a card at the first port
// free for it with its revision and keying.)
TEST_F(DriveHostSafetyFormatTest, ACardOnlyModulesCardKeepsTheRevisionKeyingAndPortItsDialogGaveIt) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  const std::string cardDialog = "select 272 \"index:1\"; select 316 \"index:0\"; select 271 \"3\"; ";
  for (const char* type : {"110", "128", "140", "142", "143"}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(AddCardOnlyAndDirect(type, out)) << out;
    Write("card.txt", "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 305; press 1 }\n"
                      "dialog 294 { " + cardDialog + "press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define walk.xml K --ui card.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
    ASSERT_EQ(Run("define direct.xml K --ui card.txt", &out), 0) << out;
    const std::string walked = ReadComparable("walk.xml");
    EXPECT_EQ(walked, ReadComparable("direct.xml"));
    EXPECT_TRUE(Has(walked, "Address=\"3\" Name=\"3\"")) << walked;
  }
}

// A card-only module taken to the links-and-card format keeps its card: the card child made in its place has the
// card-only card's revision where the card's revision list offers it, its keying, and its port where that port is
// free for a card (a default card at the first free port took its place). A revision the list lacks leaves the
// card its default revision, and the port the drive's adapter takes once the drive is made leaves it the first
// port a card may take.
TEST_F(DriveHostSafetyFormatTest, ACardOnlyModuleTakenToTheLinksAndCardFormatKeepsItsCard) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  Write("card.txt", "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  struct Case {
    const char* name;
    const char* major;
    const char* minor;
    const char* keying;
    const char* port;
    const char* child;  // the card child's address, revision and keying
    std::vector<std::string> types;
  };
  // Every sixteen-datalink type has the card-only format; the adapter takes port 2 on 110 and 128, port 5 on 140
  // and 142, port 13 on 143 (none a card-only card's port there).
  const Case cases[] = {
      {"revision 2.1, keying 1, port 6", "2", "1", "1", "6", "Address=\"6\" .*KeyingID=\"1\".*Major=\"2\" Minor=\"1\"",
       {"110", "128", "140", "142", "143"}},
      {"revision 2.1, keying 0, port 4", "2", "1", "0", "4", "Address=\"4\" .*KeyingID=\"0\".*Major=\"2\" Minor=\"1\"",
       {"110", "128", "140", "142", "143"}},
      {"a revision not offered, the adapter's port", "2", "12", "0", "5",
       "Address=\"1\" .*KeyingID=\"0\".*Major=\"1\" Minor=\"1\"", {"140", "142"}},
  };
  for (const Case& c : cases) {
    for (const std::string& type : c.types) {
      SCOPED_TRACE(c.name + (": type " + type));
      Write("add.txt", "new p.xml --force\n" + AddLines("p.xml", type) + "define p.xml K --ui ok.txt\n");
      ASSERT_EQ(Run("session add.txt", &out), 0) << out;
      // The card-only card as the module stores it.
      std::string stored = ReadFile("p.xml");
      const std::pair<std::string, std::string> values[] = {{"SafetyCardMajorRev", c.major},
                                                            {"SafetyCardMinorRev", c.minor},
                                                            {"SafetyCardElectronicKeying", c.keying},
                                                            {"SafetyCardPort", c.port}};
      for (const auto& [name, value] : values)
        stored = std::regex_replace(stored, std::regex("<" + name + ">[0-9]*</" + name + ">"),
                                    "<" + name + ">" + value + "</" + name + ">");
      Write("p.xml", stored);
      ASSERT_EQ(Run("define p.xml K --ui card.txt", &out), 0) << out;
      EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
      const std::string saved = ReadFile("p.xml");
      std::smatch card;
      ASSERT_TRUE(std::regex_search(saved, card, std::regex("<Module [^>]*Kind=\"Child\"[^>]*><CIPKey[^>]*ProductName=\"Safety Card\""))) << saved;
      EXPECT_TRUE(std::regex_search(card.str(), std::regex(c.child))) << card.str();
    }
  }
}

// A card-only module whose format passes another on its way to the links-and-card format in one opening ("None";
// the links-and-card format and "None"; "None", another configuration and the first chosen back) gets the
// card-only card as the format changed once gives it: its revision, keying and port (a default card came). Walks
// that end where they began change no byte and tell the host "not dirty": back to the card-only format, and a
// links-and-card module's walks through the card-only format back to its own card. One adapter port a row: 2 on
// 128, 5 on 140, 13 on 143.
TEST_F(DriveHostSafetyFormatTest, AFormatChangedSeveralTimesInOneOpeningKeepsTheCardOnlyCard) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  const auto opening = [](const std::vector<std::string>& choices, bool question) {
    std::string script = "dialog 9026 { ";
    for (const std::string& choice : choices) script += "grid 219 { choose " + choice + " }; ";
    return script + "press 1 }\n" + (question ? "msgbox any { answer 6 }\n" : "");
  };
  const std::string none = "2 2 \"None\"", links = "2 2 \"Integrated safety\"", cardOnly = "2 2 \"Safety card only\"",
                    other = "1 2 \"Configuration 2\"", first = "1 2 \"Configuration 1\"";
  struct Walk {
    const char* name;
    bool fromLinks;  // from the links-and-card module the card-only module became, else from the card-only module
    std::vector<std::string> choices;
    bool takenBack;
  };
  const Walk walks[] = {
      {"through None", false, {none, links}, false},
      {"through the card's format and None", false, {links, none, links}, false},
      {"through None and another configuration", false, {none, other, first, links}, false},
      {"back through None", false, {none, cardOnly}, true},
      {"back through None and the card's format", false, {none, links, cardOnly}, true},
      {"back through another configuration and the card's format", false, {other, first, links, cardOnly}, true},
      {"the card's format back through the card-only format", true, {cardOnly, links}, true},
      {"the card's format back through the card-only format and None", true, {cardOnly, none, links}, true},
      {"the card's format back through another configuration", true, {cardOnly, other, first, links}, true},
  };
  for (const char* type : {"128", "140", "143"}) {
    SCOPED_TRACE(type);
    Write("add.txt", "new start.xml --force\n" + AddLines("start.xml", type) + "define start.xml K --ui ok.txt\n");
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    // The card-only card at revision 2.1, keying 1, port 6; an untouched OK stores the safety key of that card.
    std::string stored = ReadFile("start.xml");
    const std::pair<std::string, std::string> values[] = {{"SafetyCardMajorRev", "2"},
                                                          {"SafetyCardMinorRev", "1"},
                                                          {"SafetyCardElectronicKeying", "1"},
                                                          {"SafetyCardPort", "6"}};
    for (const auto& [name, value] : values)
      stored = std::regex_replace(stored, std::regex("<" + name + ">[0-9]*</" + name + ">"),
                                  "<" + name + ">" + value + "</" + name + ">");
    ASSERT_TRUE(Has(stored, "<SafetyCardPort>6</SafetyCardPort>")) << stored;
    Write("start.xml", stored);
    ASSERT_EQ(Run("define start.xml K --ui ok.txt", &out), 0) << out;
    const std::string cardOnlyFile = ReadFile("start.xml");
    // The format changed once.
    Write("direct.txt", opening({links}, true));
    ASSERT_EQ(Run("define start.xml K --ui direct.txt", &out), 0) << out;
    const std::string direct = ReadComparable("start.xml"), linksFile = ReadFile("start.xml");
    ASSERT_TRUE(std::regex_search(direct, std::regex("<Module [^>]*Kind=\"Child\"[^>]*Address=\"6\" [^>]*KeyingID=\"1\""
                                                     "[^>]*><CIPKey[^>]*Major=\"2\" Minor=\"1\"[^>]*ProductName=\"Safety Card\"")))
        << direct;
    for (const Walk& walk : walks) {
      SCOPED_TRACE(walk.name);
      const std::string& before = walk.fromLinks ? linksFile : cardOnlyFile;
      Write("walk.xml", before);
      Write("walk.txt", opening(walk.choices, !walk.takenBack));
      ASSERT_EQ(Run("define walk.xml K --ui walk.txt", &out), 0) << out;
      if (walk.takenBack) {
        EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, not dirty")) << out;
        EXPECT_EQ(ReadFile("walk.xml"), before);
      } else {
        EXPECT_TRUE(Has(out, "[ok] define: K: S_OK, dirty")) << out;
        EXPECT_EQ(ReadComparable("walk.xml"), direct);
      }
    }
  }
}

// A card-only module given another format or configuration in its definition is told nothing is missing: its drive
// and adapter are made after OK, which completes the definition (the dialog said "The definition cannot be
// completed: ... or the drive has no communication port.").
TEST_F(DriveHostSafetyFormatTest, LeavingTheCardOnlyFormatIsNotCalledIncomplete) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  for (const char* type : {"128", "142"}) {
    Write("add.txt", "new p.xml --force\n" + AddLines("p.xml", type) + "define p.xml K --ui ok.txt\n");
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    for (const char* choice : {"2 2 \"Integrated safety\"", "2 2 \"None\"", "1 2 \"Configuration 2\""}) {
      SCOPED_TRACE(std::string(type) + ": " + choice);
      Write("look.txt", std::string("dialog 9026 { grid 219 { choose ") + choice + " }; dump; press 2 }\n");
      ASSERT_EQ(Run("define p.xml K --ui look.txt", &out), 0) << out;
      EXPECT_TRUE(Has(out, "[ok] define: K: cancelled")) << out;
      EXPECT_FALSE(Has(out, "The definition cannot be completed")) << out;
      EXPECT_TRUE(Has(out, "#32770 \"Module Definition*\"")) << out;
    }
  }
}

// The card's dialog offers a card-only module given the links-and-card format the ports the same drive chosen
// directly offers: the port its adapter takes once the drive is made is not among them (the card-only module,
// whose drive has no adapter yet, was offered it). For every sixteen-datalink type, whose adapters sit at
// ports 2, 5 and 13.
TEST_F(DriveHostSafetyFormatTest, TheCardsDialogOffersTheSamePortsWhereverTheAdapterIsStillToCome) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  struct Case {
    const char* type;
    const char* address;  // with the node bridge Dnb it needs
    const char* adapterPort;
  };
  const Case cases[] = {{"110", "11 --parent Dnb", "2"},
                        {"128", "192.168.1.40", "2"},
                        {"140", "12 --parent Dnb", "5"},
                        {"142", "192.168.1.42", "5"},
                        {"143", "192.168.1.43", "13"}};
  const std::string open = "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 305; press 2 }\n";
  const std::regex portShown("COMBOBOX id=271 \"([^\"]*)\"[^\\n]* items=([0-9]+)");
  // The entries of the card's port list, each selected in turn (the list's own text shows the selected one).
  const auto entries = [&](const std::string& file) {
    std::vector<std::string> shown;
    Write("count.txt", open + "dialog 294 { dump; press 2 }\n");
    EXPECT_EQ(Run("define " + file + " K --ui count.txt", &out), 0) << out;
    std::smatch match;
    if (!std::regex_search(out, match, portShown)) {
      ADD_FAILURE() << out;
      return shown;
    }
    std::string selects;
    for (int i = 0; i < std::stoi(match[2]); ++i) selects += "select 271 \"index:" + std::to_string(i) + "\"; dump; ";
    Write("entries.txt", open + "dialog 294 { " + selects + "press 2 }\n");
    EXPECT_EQ(Run("define " + file + " K --ui entries.txt", &out), 0) << out;
    for (auto at = std::sregex_iterator(out.begin(), out.end(), portShown); at != std::sregex_iterator(); ++at)
      shown.push_back((*at)[1]);
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const bool bridged = std::string(c.address).find("Dnb") != std::string::npos;
    const std::string bridge = bridged ? " --type 7 --name Dnb --address 1\nadd " : " ";
    const std::string added = std::string("--type ") + c.type + " --name K --address " + c.address + " --no-define\n";
    Write("add.txt", "new walk.xml --force\nadd walk.xml" + (bridged ? bridge + "walk.xml " : std::string(" ")) +
                         "--config-id 16777333 " + added + "define walk.xml K --ui ok.txt\nnew direct.xml --force\n"
                         "add direct.xml" + (bridged ? bridge + "direct.xml " : std::string(" ")) + added);
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    // The ports offered, in order: the card-only module's card sits at the card-only card's port 4 (listed first
    // as the card's own), the drive chosen directly gets its card at the first free port.
    const auto ports = [](const std::vector<std::string>& shown) {
      std::vector<int> numbers;
      for (const std::string& entry : shown) numbers.push_back(std::stoi(entry.substr(0, entry.find(' '))));
      std::sort(numbers.begin(), numbers.end());
      return numbers;
    };
    const std::vector<std::string> walked = entries("walk.xml"), direct = entries("direct.xml");
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(ports(walked), ports(direct));
    for (const std::string& entry : walked) EXPECT_NE(entry.substr(0, entry.find(' ')), c.adapterPort);
  }
}

// The question at OK names the safety card a change of format adds, and the one it removes: leaving the card's
// format for "None" on the links-and-card types asked only the general question.
TEST_F(DriveHostSafetyFormatTest, TheQuestionAtOkNamesTheSafetyCardAddedOrRemoved) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("add.txt", "new p.xml\nadd p.xml --type 142 --name S --address 192.168.1.44 --no-define\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::pair<const char*, const char*> steps[] = {{"Integrated safety", "- A safety card is added."},
                                                       {"None", "- A safety card is removed."}};
  for (const auto& [format, line] : steps) {
    SCOPED_TRACE(format);
    Write("step.txt", std::string("dialog 9026 { grid 219 { choose 2 2 \"") + format + "\" }; press 1 }\n" +
                          "msgbox text~\"" + line + "\" { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml S --ui step.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: S: S_OK, dirty")) << out;
  }
  EXPECT_FALSE(Has(ReadFile("p.xml"), "Safety Card")) << ReadFile("p.xml");
}

// A card-only module taken to the links-and-card format whose card cannot keep its revision (the drive database
// does not offer 2.12) or its port (on 140 and 142, port 5 is the adapter's once the drive is made): the question
// at OK says which value was not kept, why, and what the card has instead (only a trace said so, and the question
// read as if the card were the user's). A card that keeps both adds no such line.
TEST_F(DriveHostSafetyFormatTest, TheQuestionAtOkNamesACardOnlyValueTheNewCardCannotKeep) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  const std::string revisionLine =
      "- The safety card cannot keep revision 2.12 (the drive database does not offer it): it takes revision 1.1.";
  const std::string portLine = "- The safety card cannot keep port 5 (the adapter takes it): it goes to port 1.";
  const std::vector<std::string> everyType = {"110", "128", "140", "142", "143"}, adapterAtFive = {"140", "142"};
  struct Case {
    const char* name;
    const char* minor;  // of revision 2.x
    const char* port;
    bool revisionNotKept;
    bool portNotKept;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"revision not offered", "12", "6", true, false, everyType},
      {"port taken by the adapter", "1", "5", false, true, adapterAtFive},
      {"both", "12", "5", true, true, adapterAtFive},
      {"neither", "1", "6", false, false, everyType},
  };
  for (const Case& c : cases) {
    for (const std::string& type : c.types) {
      SCOPED_TRACE(c.name + (": type " + type));
      Write("add.txt", "new p.xml --force\n" + AddLines("p.xml", type) + "define p.xml K --ui ok.txt\n");
      ASSERT_EQ(Run("session add.txt", &out), 0) << out;
      std::string stored = ReadFile("p.xml");
      const std::pair<std::string, std::string> values[] = {
          {"SafetyCardMajorRev", "2"}, {"SafetyCardMinorRev", c.minor}, {"SafetyCardPort", c.port}};
      for (const auto& [name, value] : values)
        stored = std::regex_replace(stored, std::regex("<" + name + ">[0-9]*</" + name + ">"),
                                    "<" + name + ">" + value + "</" + name + ">");
      Write("p.xml", stored);
      // Each line the question must hold is looked for whole; a line it must not hold, by its beginning.
      const std::string revisionLook = c.revisionNotKept ? revisionLine : "cannot keep revision";
      const std::string portLook = c.portNotKept ? portLine : "cannot keep port";
      Write("card.txt", "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\n"
                        "msgbox text~\"- A safety card is added.\" { answer 6 }\n"
                        "expect-journal msgbox \"" + revisionLook + "\"\nexpect-journal msgbox \"" + portLook + "\"\n");
      Run("define p.xml K --ui card.txt", &out);
      EXPECT_EQ(Has(out, "no msgbox entry with \"" + revisionLook + "\""), !c.revisionNotKept) << out;
      EXPECT_EQ(Has(out, "no msgbox entry with \"" + portLook + "\""), !c.portNotKept) << out;
      EXPECT_FALSE(Has(out, "step not reached")) << out;
    }
  }
}

// A card-only module given another format or configuration has no communication adapter in the opening (it is made
// after OK) and its datalink grid is not offered: the note beside it does not ask the user to enable datalinks
// there (it did after "Integrated safety"). The same drive added directly, whose grid is offered in that format,
// shows it.
TEST_F(DriveHostSafetyFormatTest, LeavingTheCardOnlyFormatDoesNotAskForDatalinksItCannotOffer) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  const std::regex note("STATIC id=260 \"Enable the datalinks[^\\n]*");
  const auto noteShown = [&](const std::string& dump) {
    std::smatch line;
    return std::regex_search(dump, line, note) && line.str().find(" hidden") == std::string::npos;
  };
  for (const char* type : {"128", "142"}) {
    ASSERT_TRUE(AddCardOnlyAndDirect(type, out)) << out;
    for (const char* choice : {"2 2 \"Integrated safety\"", "2 2 \"None\"", "1 2 \"Configuration 2\""}) {
      SCOPED_TRACE(std::string(type) + ": " + choice);
      Write("look.txt", std::string("dialog 9026 { grid 219 { choose ") + choice + " }; dump; press 2 }\n");
      ASSERT_EQ(Run("define walk.xml K --ui look.txt", &out), 0) << out;
      EXPECT_FALSE(noteShown(out)) << out;
      if (std::string(choice).find("Integrated safety") == std::string::npos) continue;
      ASSERT_EQ(Run("define direct.xml K --ui look.txt", &out), 0) << out;
      EXPECT_TRUE(noteShown(out)) << out;
    }
  }
}

// An untouched OK of a card-only module whose file holds card values edited by hand (another lexical form of a
// value, a value the dialog's range lacks, a value the stored safety key does not show) either leaves the file byte
// for byte and tells the host "not dirty", or tells it "dirty": it rewrote the safety key from the values and said
// "not dirty". A value the dialog did not change stays as the file holds it.
TEST_F(DriveHostSafetyFormatTest, AnUntouchedOkOfHandEditedCardValuesChangesNothingItDoesNotReport) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  struct Edit {
    const char* name;
    const char* value;
    bool valueKept;  // the untouched OK must leave the file as edited
  };
  const Edit edits[] = {
      {"SafetyCardMajorRev", "01", false},  {"SafetyCardPort", "05", false},       {"SafetyCardPort", "9", true},
      {"SafetyCardMinorRev", "300", true},  {"SafetyCardElectronicKeying", "7", true},
      {"SafetyCardMajorRev", "2", true},    {"SafetyCardPort", "6", true},
  };
  for (const char* type : {"128", "142"}) {
    Write("add.txt", "new start.xml --force\n" + AddLines("start.xml", type) + "define start.xml K --ui ok.txt\n");
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    const std::string start = ReadFile("start.xml");
    ASSERT_TRUE(Has(start, "<SafetyKey ")) << start;
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(type) + ": " + edit.name + " " + edit.value);
      const std::string name = edit.name;
      const std::string edited = std::regex_replace(start, std::regex("<" + name + ">[0-9]*</" + name + ">"),
                                                    "<" + name + ">" + edit.value + "</" + name + ">");
      ASSERT_NE(edited, start);
      Write("p.xml", edited);
      ASSERT_EQ(Run("define p.xml K --ui ok.txt", &out), 0) << out;
      const bool notDirty = Has(out, "[ok] define: K: S_OK, not dirty");
      EXPECT_TRUE(notDirty || Has(out, "[ok] define: K: S_OK, dirty")) << out;
      EXPECT_EQ(ReadFile("p.xml") == edited, notDirty) << ReadFile("p.xml");
      if (edit.valueKept) EXPECT_EQ(ReadFile("p.xml"), edited);
    }
  }
}

// An untouched OK of a links-and-card module whose file was edited by hand (a stored safety key its card would not
// give: another minor revision or port, or none; a card keyed or revised otherwise than the key shows) either
// leaves the file byte for byte and tells the host "not dirty", or tells it "dirty": it rewrote the key from the
// card and said "not dirty". A key the dialog did not change stays as the file holds it.
TEST_F(DriveHostSafetyFormatTest, AnUntouchedOkOfAHandEditedSafetyCardOrKeyChangesNothingItDoesNotReport) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("ok.txt", "dialog 9026 { press 1 }\n");
  Write("card.txt",
        "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  // Each edit is a pattern of the saved file and what replaces its first match ("$01" is the first group).
  struct Edit {
    const char* name;
    const char* pattern;
    const char* replacement;
  };
  const Edit edits[] = {
      {"the key's minor revision", "(<SafetyKey Values=\"(?:[0-9]+ ){4})[0-9]+", "$012"},
      {"the key's port", "(<SafetyKey Values=\"(?:[0-9]+ ){6})[0-9]+", "$019"},
      {"no key", "<SafetyKey [^>]*/>", ""},
      {"the card's keying taken from 1 to 0", "KeyingID=\"1\"([^>]*><CIPKey[^>]*ProductName=\"Safety Card\")",
       "KeyingID=\"0\"$1"},
      {"the card's keying taken from 0 to 1", "KeyingID=\"0\"([^>]*><CIPKey[^>]*ProductName=\"Safety Card\")",
       "KeyingID=\"1\"$1"},
      {"the card given keying 2", "KeyingID=\"[01]\"([^>]*><CIPKey[^>]*ProductName=\"Safety Card\")",
       "KeyingID=\"2\"$1"},
      {"the card's revision in its device definition",
       "(ProductName=\"Safety Card\"[^<]*<[\\s\\S]*?DeviceDefinition>[0-9A-F]{32}FFFF0000)0101", "$010102"},
  };
  for (const char* type : {"128", "142"}) {
    Write("add.txt", std::string("new start.xml --force\nadd start.xml --type ") + type +
                         " --name K --address 192.168.1.50 --no-define\ndefine start.xml K --ui card.txt\n");
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    const std::string start = ReadFile("start.xml");
    ASSERT_TRUE(Has(start, "<SafetyKey ")) << start;
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(type) + ": " + edit.name);
      const std::string edited = std::regex_replace(start, std::regex(edit.pattern), edit.replacement,
                                                    std::regex_constants::format_first_only);
      // Of the two rows that take the card's keying from 1 or from 0, the one its card does not have is skipped.
      if (edited == start && std::string(edit.name).find("taken from") != std::string::npos) continue;
      ASSERT_NE(edited, start);
      Write("p.xml", edited);
      ASSERT_EQ(Run("define p.xml K --ui ok.txt", &out), 0) << out;
      const bool notDirty = Has(out, "[ok] define: K: S_OK, not dirty");
      EXPECT_TRUE(notDirty || Has(out, "[ok] define: K: S_OK, dirty")) << out;
      EXPECT_EQ(ReadFile("p.xml") == edited, notDirty) << ReadFile("p.xml");
      EXPECT_EQ(ReadFile("p.xml"), edited);
    }
  }
}

}  // namespace
