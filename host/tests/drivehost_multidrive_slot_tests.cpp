// A multi-drive module's drives moved or deleted in the module definition's slot settings: each drive's child
// module (its UId, the keying and the automatic device configuration settings the user gave it) goes with the
// drive to its new slot, and a deleted drive's child goes with it.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace {

// What the project stores of a drive's child module, found by the name the child stores for its drive.
struct ChildFacts {
  std::string address, uid, keying, adc;
  bool operator==(const ChildFacts& other) const {
    return address == other.address && uid == other.uid && keying == other.keying && adc == other.adc;
  }
};

std::ostream& operator<<(std::ostream& out, const ChildFacts& facts) {
  return out << "{address " << facts.address << ", UId " << facts.uid << ", keying " << facts.keying << ", "
             << facts.adc << "}";
}

// Every child module of the project by its drive's name ("Port<N>Name" of its stored properties).
std::map<std::string, ChildFacts> ChildrenByDrive(const std::string& xml) {
  auto attribute = [](const std::string& tag, const std::string& name) {
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return std::string("-");
    const size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
  };
  std::map<std::string, ChildFacts> children;
  for (size_t at = xml.find("<Module "); at != std::string::npos;) {
    const size_t next = xml.find("<Module ", at + 1);
    const std::string module = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next;
    const std::string tag = module.substr(0, module.find('>'));
    if (attribute(tag, "Kind") != "Child") continue;
    const std::string address = attribute(tag, "Address");
    const std::string nameTag = "<Port" + address + "Name>";
    const size_t name = module.find(nameTag);
    const size_t adc = module.find("<ADC ");
    const std::string drive =
        name == std::string::npos
            ? "(no name at port " + address + ")"
            : module.substr(name + nameTag.size(), module.find('<', name + nameTag.size()) - name - nameTag.size());
    children[drive] = {address, attribute(tag, "UId"), attribute(tag, "KeyingID"),
                       adc == std::string::npos ? "-" : module.substr(adc, module.find("/>", adc) - adc)};
  }
  return children;
}

class DriveHostMultiDriveSlot : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("multidrive_slot", [this] { PrepareProject(); }));
  }

  // M1 with Pump_1 in slot 0, Fan_1 in slot 1 (keyed Exact Match) and Conv_1 in slot 2, each child with
  // automatic device configuration settings of its own.
  void PrepareProject() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    Write("slot0.txt", host::testing::SlotDriveScript(0, 0, "Pump_1"));
    Write("slot1.txt", host::testing::SlotDriveScript(1, 1, "Fan_1"));
    Write("slot2.txt", host::testing::SlotDriveScript(2, 0, "Conv_1"));
    Write("keying.txt",
          "ddb-answer properties keying 0\ntree 1039 { rclick \"1 Drive 20\" }\nmenu { pick 32028 }\n");
    ASSERT_EQ(RunSession("", {"new m.xml", "add m.xml --type 127 --name M1 --address 5 --no-define",
                              "define m.xml M1 --ui slot0.txt", "define m.xml M1 --ui slot1.txt",
                              "define m.xml M1 --ui slot2.txt", "page m.xml M1 --page drive --ui keying.txt"},
                         &out),
              0)
        << out;
    std::string project = ReadFile("m.xml");
    const std::map<std::string, ChildFacts> children = ChildrenByDrive(project);
    ASSERT_EQ(children.size(), 3u) << project;
    ASSERT_EQ(children.at("Fan_1").keying, "0") << project;
    ASSERT_NE(children.at("Pump_1").keying, "0") << project;
    // The settings the user would give each child on its own.
    const char* const settings[] = {"<ADC Mode=\"0\" Enabled=\"1\" ShutdownParentOnFault=\"0\"/>",
                                    "<ADC Mode=\"0\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/>",
                                    "<ADC Mode=\"0\" Enabled=\"0\" ShutdownParentOnFault=\"1\"/>"};
    const std::string unset = "<ADC Mode=\"0\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/>";
    size_t at = 0;
    for (const std::string setting : settings) {
      at = project.find(unset, at);
      ASSERT_NE(at, std::string::npos) << project;
      project.replace(at, unset.size(), setting);
      at += setting.size();
    }
    Write("m.xml", project);
  }
};

// Each step of the slot settings, with the slot each drive ends in (none: deleted). The drives keep their
// children; the port-by-port take-over re-keyed the child left at each slot for whichever drive came there, and
// removed the child of the slot left empty.
TEST_F(DriveHostMultiDriveSlot, DrivesKeepTheirChildModulesThroughSlotMovesAndDeletes) {
  struct Case {
    const char* what;
    const char* script;
    std::map<std::string, std::string> slots;  // drive -> its slot after the step
  };
  const Case cases[] = {
      {"delete slot 0",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { press 290 }\n"
       "msgbox any { answer 6 }\n",
       {{"Fan_1", "0"}, {"Conv_1", "1"}}},
      {"delete slot 1",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 5 1 }; press 1 }\ndialog 104 { press 290 }\n"
       "msgbox any { answer 6 }\n",
       {{"Pump_1", "0"}, {"Conv_1", "1"}}},
      {"move slot 0 to 1",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 1 1 }; press 1 }\n"
       "dialog 104 { select 204 \"index:1\"; press 1 }\nmsgbox any { answer 6 }\n",
       {{"Pump_1", "1"}, {"Fan_1", "0"}, {"Conv_1", "2"}}},
      {"move slot 1 to 0",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 5 1 }; press 1 }\n"
       "dialog 104 { select 204 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n",
       {{"Pump_1", "1"}, {"Fan_1", "0"}, {"Conv_1", "2"}}},
      {"move slot 2 to 0",
       "ddb-answer UI-7 \"1\"\ndialog 103 { grid 221 { click 9 1 }; press 1 }\n"
       "dialog 104 { select 204 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n",
       {{"Pump_1", "1"}, {"Fan_1", "2"}, {"Conv_1", "0"}}},
  };
  const std::string base = ReadFile("m.xml");
  const std::map<std::string, ChildFacts> before = ChildrenByDrive(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("m.xml", base);
    Write("step.txt", c.script);
    std::string out;
    ASSERT_EQ(Run("define m.xml M1 --ui step.txt", &out), 0) << out;
    std::map<std::string, ChildFacts> expected;
    for (const auto& [drive, slot] : c.slots) {
      expected[drive] = before.at(drive);
      expected[drive].address = slot;
    }
    const std::string after = ReadFile("m.xml");
    EXPECT_EQ(ChildrenByDrive(after), expected) << after;
    // The model holds each drive at its slot, as a new process reads it.
    ASSERT_EQ(Run("show m.xml M1", &out), 0) << out;
    for (const auto& [drive, slot] : c.slots) {
      const size_t port = out.find("model: port " + slot + ": instance");
      ASSERT_NE(port, std::string::npos) << out;
      EXPECT_TRUE(Has(out.substr(port, out.find('\n', port) - port), "name \"" + drive + "\"")) << out;
    }
  }
}

}  // namespace

namespace {

// The definition key the project stores for slot 0's drive.
std::string SlotZeroKey(const std::string& xml) {
  const std::string tag = "<Port0DeviceDefinition>";
  const size_t at = xml.find(tag);
  return at == std::string::npos ? std::string() : xml.substr(at + tag.size(), xml.find('<', at + tag.size()) - at - tag.size());
}

// A slot drive's configuration or revision changed in its settings and chosen back in a second opening of them, in
// one opening of the module's definition, on both multi-drive module types: OK asks nothing, tells the host
// "not dirty" and changes no byte (the drive's definition key was rewritten in another form, with the question
// that the data exchanged changes). A change kept stores its key in the form a drive added to a slot has.
TEST_F(DriveHostMultiDriveSlot, ASlotChoiceTakenBackLeavesTheFileAsItWas) {
  std::string out;
  Write("slot136.txt", host::testing::SlotDriveScript(0, 0, "Pump_1"));
  ASSERT_EQ(RunSession("", {"new n.xml", "add n.xml --type 136 --code 35840 --name M1 --address 5 --no-define",
                            "define n.xml M1 --ui slot136.txt"},
                       &out),
            0)
      << out;
  const std::string twice = "dialog 103 { grid 221 { click 1 1 }; grid 221 { click 1 1 }; press 1 }\n";
  const std::pair<const char*, const char*> takeBacks[] = {
      {"select 1000 \"Extended\"", "select 1000 \"Base\""},
      {"select 202 \"index:1\"", "select 202 \"index:2\""},
  };
  for (const char* file : {"m.xml", "n.xml"}) {
    const std::string before = ReadFile(file);
    const std::string addedKey = SlotZeroKey(before);
    ASSERT_FALSE(addedKey.empty()) << before;
    for (const auto& [there, back] : takeBacks) {
      SCOPED_TRACE(std::string(file) + ": " + there + ", then " + back);
      Write("back.txt", twice + "dialog 104 { " + there + "; press 1 }\ndialog 104 { " + back + "; press 1 }\n");
      ASSERT_EQ(Run(std::string("define ") + file + " M1 --ui back.txt", &out), 0) << out;
      EXPECT_TRUE(Has(out, "[ok] define: M1: S_OK, not dirty")) << out;
      EXPECT_EQ(ReadFile(file), before);
    }
    Write("kept.txt", "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { select 202 \"index:1\"; press 1 }\n"
                      "msgbox any { answer 6 }\n");
    ASSERT_EQ(Run(std::string("define ") + file + " M1 --ui kept.txt", &out), 0) << out;
    const std::string keptKey = SlotZeroKey(ReadFile(file));
    EXPECT_NE(keptKey, addedKey);
    // Format and kind, and the length the lists give the key: the added drive's form.
    EXPECT_EQ(keptKey.substr(0, 8), addedKey.substr(0, 8)) << keptKey;
    EXPECT_EQ(keptKey.size(), addedKey.size()) << keptKey;
  }
}

}  // namespace
