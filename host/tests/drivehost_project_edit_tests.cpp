// The property over generated edits of a drive's project file (project_edit_generator.h), run through drivehost
// as a user meets them, the drive's libraries loaded: each edit is refused by `open` (exit 2, the line and the
// element's path or module named, the file and the folder as they were), or saved by `save` with the meaning it
// had and a second save writing the same bytes, and `show` then ends true. Each edit takes a few processes: CI
// runs a few seeds; KPL_PROJECT_EDIT_DRIVEHOST_SEEDS=N runs N, from KPL_PROJECT_EDIT_FIRST_SEED (1 by default).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "drivehost_fixture.h"
#include "project_edit_generator.h"
#include "project_edit_seeds.h"

namespace {

namespace edits = host::test::edits;

uint64_t Setting(const char* name, uint64_t otherwise) {
  const char* setting = std::getenv(name);
  return setting != nullptr ? std::strtoull(setting, nullptr, 10) : otherwise;
}

// A module's stored property, by the module's UId, its store ("public" or "private") and its name.
using PropertyKey = std::tuple<std::string, std::string, std::string>;
using Properties = std::map<PropertyKey, edits::Meaning>;

void CollectProperties(const edits::Meaning& m, const std::string& uid, Properties& found) {
  const std::string own = m.name == "Module" && m.attributes.count("UId") != 0 ? m.attributes.at("UId") : uid;
  for (const edits::Meaning& child : m.children) {
    if (m.name == "public" || m.name == "private") found[{own, m.name, child.name}] = child;
    else CollectProperties(child, own, found);
  }
}
Properties PropertiesOf(const edits::Meaning& m) {
  Properties found;
  CollectProperties(m, {}, found);
  return found;
}

// `m` with each stored property passed through `keep`, which may rewrite it or answer false to drop it (and
// without the stores and property lists left empty so, which mean what their absence means).
using PropertyFilter = std::function<bool(const PropertyKey&, edits::Meaning&)>;
edits::Meaning Filtered(const edits::Meaning& m, const std::string& uid, const PropertyFilter& keep) {
  const std::string own = m.name == "Module" && m.attributes.count("UId") != 0 ? m.attributes.at("UId") : uid;
  edits::Meaning out{m.name, m.attributes, m.text, {}};
  for (const edits::Meaning& child : m.children) {
    edits::Meaning kept = child;
    if (m.name == "public" || m.name == "private") {
      if (!keep({own, m.name, child.name}, kept)) continue;
    } else {
      kept = Filtered(child, own, keep);
    }
    const bool container = kept.name == "public" || kept.name == "private" || kept.name == "ExtendedProperties";
    if (container && kept.children.empty() && kept.text.empty() && kept.attributes.empty() && !child.children.empty()) continue;
    out.children.push_back(std::move(kept));
  }
  return out;
}

// The drive model's stamp of the project version a module was last saved in: each save writes it anew, as the
// host writes its own version.
constexpr char kSaveStamp[] = "TxqVersion";

// A whole number as the drive model reads a stored one (a sign, digits, leading zeros) and writes it, or "".
std::string StoredNumber(const std::string& text) {
  static const std::regex number("^utf16:(-?)0*([0-9]{1,12})$");
  std::smatch parts;
  if (!std::regex_match(text, parts, number)) return {};
  const std::string digits = parts[2].str().empty() ? "0" : parts[2].str();
  return "utf16:" + (digits == "0" ? std::string() : parts[1].str()) + digits;
}

// The version a stamp's value gives (as text, or of the type the file gave it), or "".
std::string StampedVersion(const std::string& text) {
  static const std::regex stamp("^(utf16|VT[0-9]+):([0-9]+)$");
  std::smatch parts;
  return std::regex_match(text, parts, stamp) ? parts[2].str() : std::string();
}

// Each module's ADC element, by the module's UId (none where it holds only what a file leaving it out means).
void CollectAdc(const edits::Meaning& m, const std::string& uid, std::map<std::string, edits::Meaning>& found) {
  const std::string own = m.name == "Module" && m.attributes.count("UId") != 0 ? m.attributes.at("UId") : uid;
  for (const edits::Meaning& child : m.children) {
    if (m.name == "Module" && child.name == "ADC") found[own] = child;
    CollectAdc(child, own, found);
  }
}
// `m` without the ADC elements of the modules `givenBack` names.
edits::Meaning WithoutAdcOf(const edits::Meaning& m, const std::string& uid, const std::set<std::string>& givenBack) {
  const std::string own = m.name == "Module" && m.attributes.count("UId") != 0 ? m.attributes.at("UId") : uid;
  edits::Meaning out{m.name, m.attributes, m.text, {}};
  for (const edits::Meaning& child : m.children) {
    if (m.name == "Module" && child.name == "ADC" && givenBack.count(own) != 0) continue;
    out.children.push_back(m.name == "public" || m.name == "private" ? child : WithoutAdcOf(child, own, givenBack));
  }
  return out;
}

// What the edited file and the save mean to the judge: the model's own numbers (those the seed holds as whole
// numbers) as the model writes them, since it reads any form of a number as that number; without the stamp in
// the file, and in the save without what the model writes at each save and what it wrote again where the edit
// had taken it away: its stamp, when it is the saved project's version on the element the file gave it; a
// property as the file held it before the edit; or any of a module the edited file holds no stored property
// of, whose configuration the model makes anew as for a module new in the project (asking for an import at its
// next open). Where the edit gave a module another configuration, the connections' layout is the model's; where
// it took a module's ADC settings away, the model gives its device's ADC capability back as the file held it.
struct Judged {
  edits::Meaning edited;
  edits::Meaning saved;
};
Judged Judge(const edits::Meaning& edited, const edits::Meaning& saved, const edits::Meaning& seed) {
  const Properties inEdited = PropertiesOf(edited), inSeed = PropertiesOf(seed);
  std::set<PropertyKey> numbers;
  for (const auto& [key, property] : inSeed)
    if (!StoredNumber(property.text).empty()) numbers.insert(key);
  const auto asTheModelWrites = [&](const PropertyKey& key, edits::Meaning& property) {
    if (numbers.count(key) != 0)
      if (const std::string number = StoredNumber(property.text); !number.empty()) property.text = number;
  };
  const auto holdsNone = [&](const std::string& uid) {
    return std::none_of(inEdited.begin(), inEdited.end(), [&](const auto& held) { return std::get<0>(held.first) == uid; });
  };
  const std::string version = saved.attributes.count("ProjectMajorVersion") != 0 ? saved.attributes.at("ProjectMajorVersion") : "";
  Judged judged;
  judged.edited = Filtered(edited, {}, [&](const PropertyKey& key, edits::Meaning& property) {
    asTheModelWrites(key, property);
    return std::get<2>(key) != kSaveStamp;
  });
  judged.saved = Filtered(saved, {}, [&](const PropertyKey& key, edits::Meaning& property) {
    const auto given = inEdited.find(key);
    if (std::get<2>(key) == kSaveStamp)
      return !(StampedVersion(property.text) == version &&
               property.attributes == (given != inEdited.end() ? given->second.attributes
                                                               : std::map<std::string, std::string>{}));
    asTheModelWrites(key, property);
    const auto before = inSeed.find(key);
    if (given != inEdited.end() || before == inSeed.end()) return true;
    return !(before->second == property || holdsNone(std::get<0>(key)));
  });
  std::map<std::string, edits::Meaning> adcEdited, adcSeed, adcSaved;
  CollectAdc(edited, {}, adcEdited);
  CollectAdc(seed, {}, adcSeed);
  CollectAdc(saved, {}, adcSaved);
  std::set<std::string> adcGivenBack;
  for (const auto& [uid, adc] : adcSaved)
    if (adcEdited.count(uid) == 0 && adcSeed.count(uid) != 0 && adcSeed.at(uid) == adc) adcGivenBack.insert(uid);
  judged.saved = WithoutAdcOf(judged.saved, {}, adcGivenBack);
  return judged;
}

class DriveHostProjectEdit : public host::testing::DriveHostFixture {
 protected:
  // The standard drive with a data type its output connection names, as a save writes it: what the edits start
  // from.
  std::string Seed() {
    PrepareStandardDrive();
    std::string text = ReadFile("p.xml");
    Replace(text, "<DataTypes></DataTypes>",
            "<DataTypes><DataType Name=\"QX:Drive_123x1:O:0\"><Members><Member Name=\"DriveLogic\" DataType=\"INT\" "
            "Radix=\"Binary\"/><Member Name=\"Stop\" DataType=\"BIT\" Target=\"DriveLogic\" BitNumber=\"0\"/><Member "
            "Name=\"FreqCommand\" DataType=\"INT\"/></Members></DataType></DataTypes>");
    Write("p.xml", text);
    std::string out;
    EXPECT_EQ(Run("save p.xml", &out), 0) << out;
    return ReadFile("p.xml");
  }

  // The names and sizes of the files of the case's folder (the file root and registry aside).
  std::map<std::string, uintmax_t> Listing() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.file_size();
    return files;
  }
};

TEST_F(DriveHostProjectEdit, EachEditIsRefusedWhereItIsReadOrSavedWithItsMeaning) {
  const std::string seed = Seed();
  ASSERT_NE(seed.find("<DataType Name=\"QX:Drive_123x1:O:0\">"), std::string::npos) << seed;
  const uint64_t first = Setting("KPL_PROJECT_EDIT_FIRST_SEED", 1);
  const uint64_t count = Setting("KPL_PROJECT_EDIT_DRIVEHOST_SEEDS", 3);
  edits::Doc seedDoc = edits::ParseXml(seed);
  ASSERT_TRUE(seedDoc);
  const edits::Meaning seedMeaning = edits::MeaningOf(xmlDocGetRootElement(seedDoc.get()));
  host::test::SeedTally tally;
  for (uint64_t number = first; number < first + count; ++number) {
    edits::Editor editor(number);
    size_t kind = 0;
    const std::string edited = editor.Edit(seed, kind);
    if (edited.empty()) continue;
    const std::string what = "seed " + std::to_string(number) + " (" + edits::kEditKinds[kind] + ")";
    Write("e.xml", edited);
    const auto before = Listing();
    std::string out;
    const int opened = Run("open e.xml", &out);
    if (opened == 2) {
      tally.Refused(edits::kEditKinds[kind]);
      const std::string failed = "[failed] open: e.xml: ";
      const size_t at = out.find(failed);
      ASSERT_NE(at, std::string::npos) << what << "\n" << out;
      EXPECT_TRUE(edits::RefusalNamesItsPlaceOrStoredValue(out.substr(at + failed.size()), edited)) << what << "\n" << out;
      EXPECT_EQ(ReadFile("e.xml"), edited) << what;
      EXPECT_EQ(Listing(), before) << what;
      continue;
    }
    ASSERT_EQ(opened, 0) << what << "\n" << out;
    tally.Kept(edits::kEditKinds[kind]);
    ASSERT_EQ(Run("save e.xml", &out), 0) << what << "\n" << out;
    const std::string saved = ReadFile("e.xml");
    ASSERT_EQ(Run("save e.xml", &out), 0) << what << "\n" << out;
    EXPECT_EQ(ReadFile("e.xml"), saved) << what << ": the second save wrote otherwise than the first";
    edits::Doc meant = edits::ParseXml(edited);
    edits::Doc kept = edits::ParseXml(saved);
    ASSERT_TRUE(meant) << what << ": drivehost opened what an XML reader refuses:\n" << edited.substr(0, 2000);
    ASSERT_TRUE(kept) << what;
    const Judged judged = Judge(edits::MeaningOf(xmlDocGetRootElement(meant.get())),
                                edits::MeaningOf(xmlDocGetRootElement(kept.get())), seedMeaning);
    const edits::Meaning& a = judged.edited;
    const edits::Meaning& b = judged.saved;
    EXPECT_TRUE(a == b) << what << ": the save changed the meaning\n  file:\n" << a.Show() << "\n  saved:\n" << b.Show();
    EXPECT_EQ(Run("show e.xml", &out), 0) << what << "\n" << out;
    EXPECT_EQ(out.find("[failed]"), std::string::npos) << what << "\n" << out;
  }
  tally.Report("drivehost edits");
}

}  // namespace
