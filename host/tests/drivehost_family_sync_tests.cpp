// drivehost's Sync to Drive on the drive families beside the standard drive and the multi-drive module: the
// drive with its safety card (type 128), the rating-coded drive (type 152) and the embedded-controller drive
// (type 125). The project names and describes each drive's devices; a full synchronisation with the drive online,
// the devices where the project holds them, moved, exchanged or joined by others (after a move in the dialog too),
// then the saved project reopened in a process of its own. A device that stays, at its port or another, keeps its
// name and description and its child module (the keying the user chose for it); a device of another kind takes
// none of the project's texts; the drive keeps its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drivehost_family_drives.h"
#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace family_sync_tests {
namespace {

using namespace host::testing::family_drives;  // NOLINT: the drives and devices of the rows

using Texts = std::map<int, std::pair<std::string, std::string>>;  // port -> name, description

class DriveHostFamilySync : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("family_sync", [this] { PrepareProjects(); }));
  }

  // Each family's module alone in a project, defined by a full synchronisation with its drive as the project holds
  // it (the safety card defined first, with the keying Exact Match), then named and described in the file.
  void PrepareProjects() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    Write("projected.xml", NetworkOf(SafetyCardDrive(SafetyCard(1) + Adapter9(2), 2) +
                                     RatingCodedDrive(HumanInterfaceModule(1) + Adapter43(6), 6) +
                                     EmbeddedControllerDrive()));
    Write("card.txt", kCardDefinitionScript);
    Write("keying.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { select 316 \"index:0\"; press 1 }\n"
                        "msgbox any { answer 6 }\n");
    for (const Family* family : {&kSafetyCard, &kRatingCoded, &kEmbeddedController})
      Write(std::string("sync_") + family->module + ".txt", FullSyncScript(*family));
    ASSERT_EQ(RunSession("--network projected.xml",
                         kFamilyProjectsAdded,
                         &out),
              0)
        << out;
    // The card's definition in a process of its own: defined in the session that added the drive, the card is
    // stored with other keying.
    ASSERT_EQ(Run("--network projected.xml define saf.xml Saf --ui card.txt", &out), 0) << out;
    ASSERT_EQ(RunSession("--network projected.xml",
                         {"define saf.xml Saf --ui keying.txt", "define saf.xml Saf --ui sync_Saf.txt",
                          "define rc.xml Rc --ui sync_Rc.txt", "define f1.xml F1 --ui sync_F1.txt"},
                         &out),
              0)
        << out;
    Name("saf.xml", {{0, "Press", "press line"}, {1, "Stop", "stop circuit"}, {2, "Net", "plant network"}});
    Name("rc.xml", {{0, "Fan", "roof fan"}, {1, "Door", "panel door"}, {6, "Line", "line network"}});
    Name("f1.xml", {{0, "Mixer", "batch mixer"}});
  }

  struct PortText {
    int port;
    const char* name;
    const char* description;
  };
  // The names and descriptions put into the project file before the port's type, where the host stores them.
  void Name(const std::string& file, const std::vector<PortText>& texts) {
    std::string project = ReadFile(file);
    for (const PortText& text : texts) {
      const std::string port = "Port" + std::to_string(text.port);
      Replace(project, "<" + port + "Type>",
              "<" + port + "Description>" + text.description + "</" + port + "Description><" + port + "Name>" +
                  text.name + "</" + port + "Name><" + port + "Type>");
    }
    Write(file, project);
  }

  // Every port with a device of the reopened project: the name its model shows and the description its file
  // stores (a drive stores its own port's, a child module the port it stands for), "(none)" for none.
  Texts ReopenedTexts(const Family& family, std::string* out) {
    Texts texts;
    EXPECT_EQ(Run(std::string("show ") + family.file + " " + family.module, out), 0) << *out;
    const std::map<std::string, std::string> saved = host::testing::StoredFacts(ReadFile(family.file));
    for (const auto& [port, name] : host::testing::ShownPortNames(*out)) {
      const std::string module = std::string(family.module) + (port == 0 ? "" : "/" + std::to_string(port));
      const auto description = saved.find(module + "|Port" + std::to_string(port) + "Description");
      texts[port] = {name, description == saved.end() ? "(none)" : description->second};
    }
    return texts;
  }
};

// A device of the project online at another port (or where the project holds it): the project port its child
// module comes from, and the port it is at now.
struct Followed {
  int from;
  int to;
};

struct Row {
  const char* what;
  const Family* family;
  std::string drive;  // the drive online
  std::string press;  // pressed in the definition dialog before the synchronisation, and its dialog's steps
  std::string dialog;
  Texts texts;                    // every port with a device afterwards
  std::vector<Followed> followed;  // the child modules that follow their devices
};

TEST_F(DriveHostFamilySync, EveryDeviceThatStaysKeepsItsTextsAndChildModuleAndNoOtherTakesThem) {
  const Texts::value_type press = {0, {"Press", "press line"}}, fan = {0, {"Fan", "roof fan"}};
  const std::pair<std::string, std::string> none = {"", "(none)"};
  // The card moved in its dialog to the third port offered, port 4.
  const std::string moveCard = "press 305; ";
  const std::string toPortFour = "dialog 294 { select 271 \"index:2\"; press 1 }\n";
  const Row rows[] = {
      {"the safety card and the adapter where the project holds them", &kSafetyCard,
       SafetyCardDrive(SafetyCard(1) + Adapter9(2), 2), "", "",
       {press, {1, {"Stop", "stop circuit"}}, {2, {"Net", "plant network"}}}, {{1, 1}}},
      {"the safety card at port 3", &kSafetyCard, SafetyCardDrive(Adapter9(2) + SafetyCard(3), 2), "", "",
       {press, {2, {"Net", "plant network"}}, {3, {"Stop", "stop circuit"}}}, {{1, 3}}},
      {"the safety card at port 3, a human interface module at its port", &kSafetyCard,
       SafetyCardDrive(HumanInterfaceModule(1) + Adapter9(2) + SafetyCard(3), 2), "", "",
       {press, {1, none}, {2, {"Net", "plant network"}}, {3, {"Stop", "stop circuit"}}}, {{1, 3}}},
      {"the adapter at port 4", &kSafetyCard, SafetyCardDrive(SafetyCard(1) + Adapter9(4), 4), "", "",
       {press, {1, {"Stop", "stop circuit"}}, {4, {"Net", "plant network"}}}, {{1, 1}, {2, 4}}},
      {"a human interface module at port 3 besides", &kSafetyCard,
       SafetyCardDrive(SafetyCard(1) + Adapter9(2) + HumanInterfaceModule(3), 2), "", "",
       {press, {1, {"Stop", "stop circuit"}}, {2, {"Net", "plant network"}}, {3, none}}, {{1, 1}}},
      {"the card moved to port 4 in its dialog, where the drive holds it", &kSafetyCard,
       SafetyCardDrive(Adapter9(2) + SafetyCard(4), 2), moveCard, toPortFour,
       {press, {2, {"Net", "plant network"}}, {4, {"Stop", "stop circuit"}}}, {{1, 4}}},
      {"the card moved to port 4 in its dialog, the drive holding it at port 3", &kSafetyCard,
       SafetyCardDrive(Adapter9(2) + SafetyCard(3), 2), moveCard, toPortFour,
       {press, {2, {"Net", "plant network"}}, {3, {"Stop", "stop circuit"}}}, {{1, 3}}},
      {"the card moved to port 4 in its dialog, the drive holding it at port 1", &kSafetyCard,
       SafetyCardDrive(SafetyCard(1) + Adapter9(2), 2), moveCard, toPortFour,
       {press, {1, {"Stop", "stop circuit"}}, {2, {"Net", "plant network"}}}, {{1, 1}}},
      {"the rating-coded drive as the project holds it", &kRatingCoded,
       RatingCodedDrive(HumanInterfaceModule(1) + Adapter43(6), 6), "", "",
       {fan, {1, {"Door", "panel door"}}, {6, {"Line", "line network"}}}, {{1, 1}}},
      {"its human interface module at port 2", &kRatingCoded,
       RatingCodedDrive(HumanInterfaceModule(2) + Adapter43(6), 6), "", "",
       {fan, {2, {"Door", "panel door"}}, {6, {"Line", "line network"}}}, {{1, 2}}},
      {"a converter at port 1", &kRatingCoded, RatingCodedDrive(Converter(1) + Adapter43(6), 6), "", "",
       {fan, {1, none}, {6, {"Line", "line network"}}}, {}},
      {"its adapter at port 4", &kRatingCoded, RatingCodedDrive(HumanInterfaceModule(1) + Adapter43(4), 4), "", "",
       {fan, {1, {"Door", "panel door"}}, {4, {"Line", "line network"}}}, {{1, 1}, {6, 4}}},
      {"human interface modules at ports 2 and 3", &kRatingCoded,
       RatingCodedDrive(HumanInterfaceModule(2, "0x00F21122") + HumanInterfaceModule(3, "0x00F21123") + Adapter43(6),
                        6),
       "", "", {fan, {2, none}, {3, none}, {6, {"Line", "line network"}}}, {}},
      {"the embedded-controller drive", &kEmbeddedController, EmbeddedControllerDrive(), "", "",
       {{0, {"Mixer", "batch mixer"}}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Family& family = *row.family;
    const std::string project = ReadFile(family.file);
    const std::map<std::string, std::string> before = host::testing::StoredFacts(project);
    Write("online.xml", NetworkOf(row.drive));
    Write("sync.txt", FullSyncScript(family, row.press, row.dialog));
    std::string out;
    ASSERT_EQ(Run(std::string("--network online.xml define ") + family.file + " " + family.module + " --ui sync.txt",
                  &out),
              0)
        << out;
    EXPECT_TRUE(Has(out, std::string("[ok] define: ") + family.module + ": S_OK")) << out;
    EXPECT_EQ(ReopenedTexts(family, &out), row.texts) << out;
    // The child module of a device that stays is the project's: its UId and the keying chosen for it.
    const std::map<std::string, std::string> after = host::testing::StoredFacts(ReadFile(family.file));
    for (const Followed& followed : row.followed) {
      const std::string from = std::string(family.module) + "/" + std::to_string(followed.from) + "|";
      const std::string to = std::string(family.module) + "/" + std::to_string(followed.to) + "|";
      for (const char* fact : {"UId", "KeyingID"}) {
        ASSERT_TRUE(before.count(from + fact) != 0) << from << fact;
        EXPECT_EQ(after.count(to + fact) != 0 ? after.at(to + fact) : "(none)", before.at(from + fact))
            << "port " << followed.from << " -> " << followed.to << ": " << fact;
      }
    }
    // The drive itself keeps what the project holds of it.
    for (const char* fact : {"UId", "Address", "ProductCode", "Major", "Minor", "KeyingID"}) {
      const std::string key = std::string(family.module) + "|" + fact;
      EXPECT_EQ(after.count(key) != 0 ? after.at(key) : "(none)", before.at(key)) << key;
    }
    Write(family.file, project);
  }
}

}  // namespace
}  // namespace family_sync_tests
