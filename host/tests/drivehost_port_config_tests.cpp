// drivehost page --page portconfig as a user works it: a refused address, mask or gateway is said with its reason
// and what the drive keeps, which a later process shows; and the embedded-controller drive's page says what is
// true of its address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_port_page_state.h"

namespace {

class DriveHostPortConfig : public host::testing::DriveHostFixture {
 protected:
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // The dump line of control `id` in the page's last dump (the one written when the page closed).
  static std::string Control(const std::string& out, int id) {
    const size_t page = out.rfind("page portconfig of ");
    const std::string key = " id=" + std::to_string(id) + " ";
    const size_t at = page == std::string::npos ? std::string::npos : out.find(key, page);
    if (at == std::string::npos) return {};
    const size_t start = out.rfind('\n', at) + 1;
    return out.substr(start, out.find('\n', at) - start);
  }
  // What the page of a new process shows as the drive's address, mask and gateway: "A / M / G".
  std::string Stored(const std::string& module) {
    std::string out;
    EXPECT_EQ(Run("page p.xml " + module + " --page portconfig", &out), 0) << out;
    std::string stored;
    for (int id : {8504, 8506, 8508}) {
      const std::string line = Control(out, id);
      const size_t at = line.find("address=");
      stored += (stored.empty() ? "" : " / ") + (at == std::string::npos ? "?" : line.substr(at + 8));
    }
    return stored;
  }
};

// Each step works the page of a new process; a refusal is shown with its reason while nothing is written, and a
// change that makes the three settings hold writes what was left as well.
TEST_F(DriveHostPortConfig, ARefusedSettingIsSaidWithItsReasonAndTheDriveKeepsWhatItHad) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define", &out), 0) << out;
  struct Step {
    const char* script;
    const char* message;  // in the message area when the page closed; empty: none shown
    const char* stored;   // what a new process shows afterwards; empty: not looked at after this step
  };
  const Step steps[] = {
      // Typed field by field, the gateway passes through the subnet's network address before it holds.
      {"page { ip 8506 0 255 ; ip 8506 1 255 ; ip 8506 2 255 ; ip 8508 0 192 ; ip 8508 1 168 ; ip 8508 2 1 ; "
       "ip 8508 3 1 }",
       "", "192.168.1.20 / 255.255.255.0 / 192.168.1.1"},
      {"page { ip 8506 1 0 }",
       "The subnet mask 255.0.255.0 is not stored.\\nThe subnet mask 255.0.255.0 is not ones followed only by zeros, "
       "as 255.255.255.0 is.\\nThe drive keeps IP address 192.168.1.20, subnet mask 255.255.255.0, gateway "
       "192.168.1.1.",
       ""},
      // A mask whose subnet leaves the gateway outside, and a gateway that is the drive itself.
      {"page { ip 8506 3 248 }",
       "The subnet mask 255.255.255.248 is not stored.\\nThe gateway 192.168.1.1 is outside the subnet of the IP "
       "address 192.168.1.20 (mask 255.255.255.248).",
       ""},
      {"page { ip 8506 3 255 }", "The gateway 192.168.1.1 is outside the subnet of the IP address 192.168.1.20 (mask "
                                 "255.255.255.255).",
       ""},
      {"page { ip 8508 3 20 }", "The gateway 192.168.1.20 is the drive's own IP address",
       "192.168.1.20 / 255.255.255.0 / 192.168.1.1"},
      // With address translation the drive's address is edited: one that leaves the gateway behind, loopback,
      // multicast and the subnet's broadcast address are refused.
      {"page { check 7571 1 ; ip 8504 0 10 }",
       "The IP address 10.168.1.20 is not stored.\\nThe gateway 192.168.1.1 is outside the subnet of the IP address "
       "10.168.1.20 (mask 255.255.255.0).",
       ""},
      {"page { ip 8504 0 127 }", "The IP address 127.168.1.20 is not a host address",
       ""},
      {"page { ip 8504 0 224 }", "The IP address 224.168.1.20 is not a host address",
       ""},
      {"page { ip 8504 3 255 }",
       "The IP address 192.168.1.255 is the broadcast address of its subnet (mask 255.255.255.0).",
       "192.168.1.20 / 255.255.255.0 / 192.168.1.1"},
      // A gateway refused, then a mask that makes it hold: both are stored.
      {"page { ip 8508 2 2 ; ip 8506 2 0 }", "", "192.168.1.20 / 255.255.0.0 / 192.168.2.1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.script);
    std::ofstream(folder_ / "ui.txt") << step.script << "\n";
    ASSERT_EQ(Run("page p.xml D1 --page portconfig --ui ui.txt", &out), 0) << out;
    const std::string message = Control(out, 7576);
    if (step.message[0] == '\0') {
      EXPECT_TRUE(Has(message, " hidden")) << out;
    } else {
      EXPECT_TRUE(Has(message, step.message)) << out;
      EXPECT_FALSE(Has(message, " hidden")) << out;
    }
    if (step.stored[0] != '\0') {
      EXPECT_EQ(Stored("D1"), step.stored);
    }
  }
}

// A module added in a session and then edited on its pages keeps those edits: the page's close applies them as
// its OK does (the drive model commits a page's edits at once only for a module the project already held), so
// the committed layer a save writes is the one the session showed, and a new process reads them back.
TEST_F(DriveHostPortConfig, PageEditsOfAModuleAddedInTheSameSessionAreSaved) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  Write("port.txt", "page { ip 8506 0 255 ; ip 8506 1 255 ; check 7571 1 ; click 7579 }\n");
  // The drive page's Add Peripheral: a human interface module at port 3.
  Write("drive.txt",
        "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
        "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\n"
        "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n");
  ASSERT_EQ(RunSession("", {"add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define",
                            "page p.xml D1 --page portconfig --ui port.txt",
                            "add p.xml --type 123 --code 276 --name D2 --address 192.168.1.21 --no-define",
                            "page p.xml D2 --page drive --ui drive.txt", "show p.xml D1 --props",
                            "show p.xml D1 --props --working"},
                       &out),
            0)
      << out;
  // The committed layer and the working one agree.
  size_t natOn = 0;
  for (size_t at = out.find("property UsingNAT = bstr:\"1\""); at != std::string::npos;
       at = out.find("property UsingNAT = bstr:\"1\"", at + 1))
    ++natOn;
  EXPECT_EQ(natOn, 2u) << out;
  // The drive page labels the port's revision as what it is.
  EXPECT_TRUE(Has(out, "id=1028 \"Revision: 1.001\"")) << out;
  ASSERT_EQ(RunSession("", {"show p.xml D1 --props", "show p.xml D2", "page p.xml D1 --page portconfig"}, &out), 0)
      << out;
  EXPECT_TRUE(Has(out, "property UsingNAT = bstr:\"1\"")) << out;
  EXPECT_TRUE(Has(out, "model: port 3: instance")) << out;
  EXPECT_TRUE(Has(Control(out, 8506), "address=255.255.0.0")) << out;
  EXPECT_TRUE(Has(Control(out, 7571), " checked=1")) << Control(out, 7571);
  EXPECT_TRUE(Has(Control(out, 7579), " checked=1")) << Control(out, 7579);
}

// A change taken back on the page writes nothing: the address source switched to BOOTP or to the third source
// and back, address translation switched on and off, an empty subnet mask emptied, a mask or a gateway typed and
// emptied again, the drive's own address (with address translation) changed and changed back, on the standard
// drive, the built-in adapter's drive and the classic rating drive, each in a page of its own within one process,
// leave the saved project byte for byte as it was (no new adapter signature); a change kept does give the adapter
// a new one.
TEST_F(DriveHostPortConfig, AChangeTakenBackWritesNothing) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(RunSession("", {"add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define",
                            "add p.xml --type 142 --name D2 --address 192.168.1.21 --no-define",
                            "add p.xml --type 152 --name D3 --address 192.168.1.22 --no-define"},
                       &out),
            0)
      << out;
  const std::string before = ReadFile("p.xml");
  Write("bootp.txt", "page { click 7579 ; click 7578 }\n");
  Write("third.txt", "page { click 7580 ; click 7578 }\n");
  Write("nat.txt", "page { check 7571 1 ; check 7571 0 }\n");
  Write("mask.txt", "page { ip 8506 0 -1 ; ip 8506 1 -1 ; ip 8506 2 -1 ; ip 8506 3 -1 }\n");
  Write("typed_mask.txt", "page { ip 8506 0 255 ; ip 8506 1 255 ; ip 8506 1 0 ; ip 8506 0 0 }\n");
  Write("typed_gateway.txt", "page { ip 8506 0 255 ; ip 8506 1 255 ; ip 8508 0 192 ; ip 8508 1 168 ; ip 8508 2 1 ; "
                             "ip 8508 3 1 ; ip 8508 0 0 ; ip 8508 1 0 ; ip 8508 2 0 ; ip 8508 3 0 ; ip 8506 1 0 ; "
                             "ip 8506 0 0 }\n");
  Write("address.txt", "page { check 7571 1 ; ip 8504 2 0 ; ip 8504 2 1 ; check 7571 0 }\n");
  // The sources each drive offers: BOOTP on the standard drive, BOOTP and a third one on the built-in adapter's,
  // the third alone on the classic rating drive's.
  const std::pair<const char*, std::vector<const char*>> takeBacks[] = {
      {"D1", {"bootp.txt", "nat.txt", "mask.txt", "typed_mask.txt", "typed_gateway.txt", "address.txt"}},
      {"D2", {"bootp.txt", "third.txt", "nat.txt", "typed_mask.txt", "typed_gateway.txt", "address.txt"}},
      {"D3", {"third.txt", "nat.txt", "typed_mask.txt", "typed_gateway.txt", "address.txt"}}};
  std::vector<std::string> pages;
  for (const auto& [module, scripts] : takeBacks)
    for (const char* script : scripts)
      pages.push_back(std::string("page p.xml ") + module + " --page portconfig --ui " + script);
  pages.push_back("save p.xml");
  ASSERT_EQ(RunSession("", pages, &out), 0) << out;
  EXPECT_TRUE(ReadFile("p.xml") == before) << "a change taken back changed bytes";

  Write("on.txt", "page { click 7579 }\n");
  ASSERT_EQ(Run("page p.xml D1 --page portconfig --ui on.txt", &out), 0) << out;
  const std::string after = ReadFile("p.xml");
  auto signatures = [](const std::string& project) {
    std::string all;
    for (size_t at = project.find("<Signature "); at != std::string::npos; at = project.find("<Signature ", at + 1))
      all += project.substr(at, project.find('>', at) - at) + "\n";
    return all;
  };
  EXPECT_NE(signatures(after), signatures(before)) << "a change kept signs the adapter anew";
}

// An address typed into a field is handled as a user's who types it and leaves the field: before the script goes
// on, with the message the address itself earns (not a half-typed one), and a new process reads what the page
// showed when no message stood, or what the message says the drive keeps. A second text typed into the field
// starts from its first part again.
TEST_F(DriveHostPortConfig, ATypedAddressIsHandledWhenTheFieldIsLeft) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define", &out), 0) << out;
  const std::string fresh = ReadFile("p.xml");
  struct Case {
    std::string script;
    std::string message;  // in the message area when the page closed; empty: none shown
    std::string stored;
  };
  const Case cases[] = {
      // Each part is told as it is completed, as the user's keys tell it: the parts before the last one hold.
      {"type 8508 \"192.168.1.20\"", "The gateway 192.168.1.20 is the drive's own IP address",
       "192.168.1.20 / 0.0.0.0 / 192.168.1.0"},
      {"type 8506 \"255.255.255.0\" ; type 8508 \"192.168.1.7\"", "", "192.168.1.20 / 255.255.255.0 / 192.168.1.7"},
      {"type 8508 \"192.168.1.5\" ; type 8508 \"192.168.1.9\"", "", "192.168.1.20 / 0.0.0.0 / 192.168.1.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Write("p.xml", fresh);
    Write("ui.txt", "page { " + c.script + " ; dump }\n");
    ASSERT_EQ(Run("page p.xml D1 --page portconfig --ui ui.txt", &out), 0) << out;
    const host::testing::PortPageState shown = host::testing::ReadPortPage(host::testing::ScriptedPortPageDump(out));
    EXPECT_EQ(shown.messageShown, !c.message.empty()) << shown.message;
    if (shown.messageShown) EXPECT_TRUE(Has(shown.message, c.message)) << shown.message;
    EXPECT_EQ(Stored("D1"), c.stored);
  }
}

// Text typed into every field of the page (the drive's own address too, with address translation on), drawn in
// every lexical form a user may type (leading zeros, blanks, too many or too few parts, words, nothing, numbers
// out of range, the subnet's network and broadcast addresses, the drive's own address as its gateway, masks that
// are no masks), on the five drives whose settings are edited, judged by what a new process reads: the page's
// message (or none) stood when the script reported, as when the page closed; without a message the drive keeps
// what the page showed; with one, what the message says it keeps, and a value the message names as not stored
// is the one the field shows, never a half-typed one; the address source and translation are kept as shown (the
// stored property too); and a drive left as it was keeps the file's every byte. KPL_TYPED_ADDRESS_CASES=N runs
// the first N drawn (6 by default), A-B those from the A-th to the B-th (each case draws from its own number).
TEST_F(DriveHostPortConfig, GeneratedTextTypedIntoEachFieldIsKeptAsShownOrSaid) {
  using host::testing::PortPageState;
  using host::testing::ReadPortPage;
  const int types[] = {123, 128, 142, 143, 152};
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  {
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(types); ++i)
      lines.push_back("add p.xml --type " + std::to_string(types[i]) + " --name D" + std::to_string(types[i]) +
                      " --address 192.168.1." + std::to_string(21 + i) + " --no-define");
    ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  }
  const std::string fresh = ReadFile("p.xml");
  std::map<std::string, std::string> freshKept;
  for (int type : types) {
    const std::string module = "D" + std::to_string(type);
    ASSERT_EQ(Run("page p.xml " + module + " --page portconfig", &out), 0) << out;
    freshKept[module] = ReadPortPage(host::testing::ClosingPortPageDump(out)).Kept();
  }
  const char* seeds = std::getenv("KPL_TYPED_ADDRESS_CASES");
  int first = 1, last = 6;
  if (seeds != nullptr) {
    char* end = nullptr;
    last = static_cast<int>(std::strtol(seeds, &end, 10));
    if (end != nullptr && *end == '-') {
      first = last;
      last = static_cast<int>(std::strtol(end + 1, &end, 10));
    }
    ASSERT_TRUE(end != nullptr && *end == 0 && first >= 1 && first <= last + 1)
        << "KPL_TYPED_ADDRESS_CASES=" << seeds << ": N or A-B expected";
  }
  auto text = [](unsigned value) {
    return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 255) + "." +
           std::to_string(value >> 8 & 255) + "." + std::to_string(value & 255);
  };
  std::map<std::string, int> tally;  // "type T, form F, kept|said" -> runs
  for (int number = first; number <= last; ++number) {
    std::mt19937 random(static_cast<unsigned>(number) * 104729u + 159u);
    const size_t drawn = random() % std::size(types);
    const int type = types[drawn];
    const std::string module = "D" + std::to_string(type);
    const unsigned own = 192u << 24 | 168u << 16 | 1u << 8 | static_cast<unsigned>(21 + drawn);
    const bool nat = random() % 3 == 0;
    const int bits = 8 + static_cast<int>(random() % 23);
    const unsigned mask = ~0u << (32 - bits);
    // The text of one field in one lexical form, and the form's name.
    auto draw = [&](int field, std::string& form) -> std::string {
      const unsigned near = (own & mask) | (random() % 2 == 0 ? 1u : (random() & ~mask));
      const unsigned value = field == 8506 ? mask : field == 8504 ? near : (random() % 4 == 0 ? random() : near);
      std::string plain = text(value);
      switch (random() % 10) {
        case 0: form = "plain"; return plain;
        case 1: {
          form = "leading zeros";
          std::string padded;
          for (size_t at = 0; at <= plain.size(); ++at) {
            const size_t dot = std::min(plain.find('.', at), plain.size());
            const std::string part = plain.substr(at, dot - at);
            padded += std::string(random() % 3, '0') + part + (dot < plain.size() ? "." : "");
            at = dot;
          }
          return padded;
        }
        case 2: {
          form = "blanks";
          const int where = static_cast<int>(random() % 3);
          if (where == 0) return " " + plain;
          if (where == 1) return plain + " ";
          std::string spaced;
          for (char c : plain) spaced += c == '.' ? std::string(random() % 2 == 0 ? " ." : ". ") : std::string(1, c);
          return spaced;
        }
        case 3: form = "too many parts"; return plain + "." + std::to_string(random() % 256);
        case 4: form = "too few parts"; return plain.substr(0, plain.find('.', plain.find('.') + 1));
        case 5: {
          form = "words";
          const char* words[] = {"gateway", "abc.def.ghi.jkl", "1a2.168.1.7", "192.168.one.7", "-1.2.3.4", "x"};
          return words[random() % std::size(words)];
        }
        case 6: form = "empty"; return "";
        case 7: {
          form = "out of range";
          const char* ranges[] = {"300.1.1.1", "192.168.1.256", "999.999.999.999", "192.1680.1.7", "1000"};
          return ranges[random() % std::size(ranges)];
        }
        case 8: {
          form = "the drive's relations";
          const unsigned relations[] = {own, own & mask, (own & mask) | ~mask, 0u, ~0u, 0xFF00FF00u, 127u << 24 | 1u};
          return text(relations[random() % std::size(relations)]);
        }
        default: form = "a mask in the field"; return text(mask);
      }
    };
    // The source buttons a user can click on each drive: BOOTP beside manual on most, DHCP too on 142, DHCP
    // alone on 152.
    const std::vector<int> sources = type == 142 ? std::vector<int>{7578, 7579, 7580}
                                     : type == 152 ? std::vector<int>{7578, 7580}
                                                   : std::vector<int>{7578, 7579};
    bool natOn = nat;
    std::string script = nat ? "check 7571 1" : "";
    std::string forms;
    const int actions = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < actions; ++i) {
      // Now and then a source clicked or address translation switched between the typed texts.
      if (const unsigned other = random() % 8; other < 2) {
        script += (script.empty() ? "" : " ; ") + (other == 0 ? "click " + std::to_string(sources[random() % sources.size()])
                                                               : std::string("check 7571 ") + (natOn ? "0" : "1"));
        forms += (forms.empty() ? "" : ", ") + std::string(other == 0 ? "a source clicked" : "translation switched");
        if (other == 1) natOn = !natOn;
        continue;
      }
      std::vector<int> fields = {8506, 8508};
      if (natOn) fields.push_back(8504);
      const int field = fields[random() % fields.size()];
      std::string form;
      const std::string typed = draw(field, form);
      script += (script.empty() ? "" : " ; ") + std::string("type ") + std::to_string(field) + " \"" + typed + "\"";
      ++tally["field " + std::to_string(field)];
      forms += (forms.empty() ? "" : ", ") + form;
    }
    const std::string what = "case " + std::to_string(number) + " (KPL_TYPED_ADDRESS_CASES=" + std::to_string(number) +
                             "-" + std::to_string(number) + "): " + module + ": page { " + script + " } [" + forms + "]";
    Write("p.xml", fresh);
    Write("ui.txt", "page { " + script + " ; dump }\n");
    ASSERT_EQ(Run("page p.xml " + module + " --page portconfig --ui ui.txt", &out), 0) << what << "\n" << out;
    const PortPageState shown = ReadPortPage(host::testing::ScriptedPortPageDump(out));
    const PortPageState closed = ReadPortPage(host::testing::ClosingPortPageDump(out));
    const std::string after = ReadFile("p.xml");
    // Nothing is handled after the script reported: the page closed as the script's dump showed it.
    EXPECT_EQ(closed.Kept(), shown.Kept()) << what << "\n" << out;
    EXPECT_EQ(closed.messageShown, shown.messageShown) << what << "\n" << out;
    if (closed.messageShown && shown.messageShown)
      EXPECT_EQ(closed.message.substr(closed.message.find('"')), shown.message.substr(shown.message.find('"')))
          << what << "\n" << out;
    // What a new process reads.
    std::string later;
    ASSERT_EQ(Run("page p.xml " + module + " --page portconfig", &later), 0) << what << "\n" << later;
    const PortPageState kept = ReadPortPage(host::testing::ClosingPortPageDump(later));
    ASSERT_EQ(Run("show p.xml " + module + " --props", &later), 0) << what << "\n" << later;
    EXPECT_TRUE(Has(later, std::string("property UsingNAT = bstr:\"") + shown.checked[3] + "\""))
        << what << ": the page shows address translation " << shown.checked[3] << "\n" << later;
    EXPECT_EQ(kept.checked, shown.checked) << what << ": the address source or translation shown is not kept";
    if (!shown.messageShown) {
      EXPECT_EQ(kept.Settings(), shown.Settings()) << what << ": shown without a message, not kept\n" << out;
    } else {
      const std::string keeps = "The drive keeps IP address " + kept.address + ", subnet mask " + kept.mask +
                                ", gateway " + kept.gateway + ".";
      EXPECT_TRUE(Has(shown.message, keeps)) << what << ": the message says otherwise than\n  " << keeps << "\n" << out;
      // Every value the message names, besides what the drive keeps, is the one its field shows.
      std::string said = shown.message.substr(0, shown.message.find("The drive keeps "));
      static const std::regex named("(IP address|subnet mask|mask|gateway) ([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)");
      for (std::sregex_iterator at(said.begin(), said.end(), named), end; at != end; ++at) {
        const std::string name = (*at)[1].str(), value = (*at)[2].str();
        const std::string& field = name == "IP address" ? shown.address : name == "gateway" ? shown.gateway : shown.mask;
        EXPECT_EQ(value, field) << what << ": the message names the " << name << " as " << value
                                << ", the field shows " << field << "\n" << out;
      }
    }
    if (kept.Kept() == freshKept[module]) EXPECT_TRUE(after == fresh) << what << ": the drive keeps what it had, and "
                                                                      << "the file changed\n" << out;
    ++tally["type " + std::to_string(type) + (shown.messageShown ? ", said" : ", kept as shown")];
    for (size_t at = 0; at <= forms.size();) {
      const size_t comma = std::min(forms.find(", ", at), forms.size());
      ++tally["form " + forms.substr(at, comma - at)];
      at = comma + 2;
    }
  }
  for (const auto& [key, runs] : tally) std::printf("typed page runs, %s: %d\n", key.c_str(), runs);
}

// A drive model that cannot load the drive's data (the module's properties refused) leaves the page with every
// input disabled and the model's message in their place: nothing shown can be clicked or typed, so no BOOTP click
// is shown as taken that the model never kept (the inputs stayed editable over empty fields, without a word).
TEST_F(DriveHostPortConfig, AModelWithoutTheDrivesDataLeavesThePageUneditable) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define", &out), 0) << out;
  const std::string before = ReadFile("p.xml");
  ASSERT_EQ(Run("--refuse D1:IExtendedProperties page p.xml D1 --page portconfig", &out), 0) << out;
  for (int id : {7578, 7579, 7580, 7571, 8504, 8506, 8508}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Has(Control(out, id), " disabled")) << out;
  }
  const std::string message = Control(out, 7576);
  EXPECT_TRUE(Has(message, "Could not load drive level data")) << out;
  EXPECT_FALSE(Has(message, " hidden")) << out;
  std::ofstream(folder_ / "ui.txt") << "page { click 7579 }\n";
  EXPECT_EQ(Run("--refuse D1:IExtendedProperties page p.xml D1 --page portconfig --ui ui.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "click 7579: the control cannot be reached")) << out;
  EXPECT_EQ(ReadFile("p.xml"), before);
}

// A page action the control cannot take fails the script as a missing control does, naming what the control is
// and what the action takes; each step of the script runs, so one process shows them all. A dotted address typed
// into a field showing 0.0.0.0 is that address.
TEST_F(DriveHostPortConfig, AnActionTheControlCannotTakeFailsTheScript) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  Write("ui.txt",
        "page { ip 7571 0 1 }\npage { type 7582 \"x\" }\npage { click 8508 }\npage { check 8506 1 }\n"
        "page { type 8506 \"255.255.255.0\" }\npage { check 7571 1 }\n");
  ASSERT_EQ(RunSession("", {"add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define",
                            "page p.xml D1 --page portconfig --ui ui.txt"},
                       &out),
            2)
      << out;
  for (const char* refusal :
       {"line 1: page: ip 7571: the control is a check box, and ip takes an IP address control",
        "line 2: page: type 7582: the control is a static text, and type takes an edit field, a combo box with an edit "
        "field or an IP address control",
        "line 3: page: click 8508: the control is an IP address control, and click takes a button",
        "line 4: page: check 8506: the control is an IP address control, and check takes a check box or radio button"})
    EXPECT_TRUE(Has(out, std::string("[failed] page: UI script ") + refusal)) << refusal << "\n" << out;
  EXPECT_FALSE(Has(out, "UI script line 5")) << out;
  EXPECT_FALSE(Has(out, "UI script line 6")) << out;
  EXPECT_TRUE(Has(Control(out, 8506), "address=255.255.255.0")) << out;
  EXPECT_TRUE(Has(Control(out, 7571), "checked=1")) << out;
}

// The drive with an embedded controller keeps no Ethernet settings of its own: its page shows the address the
// controller reaches it at and says where that is set, instead of claiming it cannot obtain one.
TEST_F(DriveHostPortConfig, TheEmbeddedControllerDrivesPageShowsTheModuleAddress) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 125 --name F1 --address 192.168.1.22 --no-define", &out), 0) << out;
  ASSERT_EQ(Run("page p.xml F1 --page portconfig", &out), 0) << out;
  EXPECT_TRUE(Has(Control(out, 7582), "\"Module Address used by controller:    192.168.1.22\"")) << out;
  EXPECT_TRUE(Has(Control(out, 8504), "\"192.168.1.22\"")) << out;
  EXPECT_TRUE(Has(Control(out, 8504), " disabled")) << out;
  EXPECT_TRUE(Has(Control(out, 7576), "\"This drive is reached at the module address used by the controller, which "
                                       "is set on the General page. The drive has no Ethernet port settings of its "
                                       "own to change here.\""))
      << out;
  EXPECT_FALSE(Has(out, "Unable to obtain IP address")) << out;
}

}  // namespace

namespace {

// A drive the controller reaches by no IP address (a node number, or the multi-drive module's port address 5)
// has no address to fix: its page says at which address the controller reaches it, never "Fix the IP address".
TEST_F(DriveHostPortConfig, ADriveReachedByNoIpAddressIsNotToldToFixOne) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  struct Row {
    const char* add;
    const char* name;
    const char* address;
  };
  const Row rows[] = {{"--type 127 --name M1 --address 5", "M1", "5"},
                      {"--type 110 --name N1 --address 12 --parent Dnb", "N1", "12"}};
  // The node network of the node-addressed drive: the controller has none.
  ASSERT_EQ(Run("add p.xml --type 7 --name Dnb --address 1", &out), 0) << out;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Run(std::string("add p.xml --no-define ") + row.add, &out), 0) << out;
    ASSERT_EQ(Run(std::string("page p.xml ") + row.name + " --page portconfig", &out), 0) << out;
    EXPECT_TRUE(Has(Control(out, 7576), std::string("\"The controller reaches this drive at address ") + row.address +
                                            ", which is no IP address (a node number, or a port of the module it sits "
                                            "under): the drive has no Ethernet address settings to change here.\""))
        << out;
    EXPECT_TRUE(Has(Control(out, 8504), " disabled")) << out;
    EXPECT_FALSE(Has(out, "Fix the IP address")) << out;
  }
}

}  // namespace
