// The property over generated edits of a drive's project file (project_edit_generator.h), run through drivehost
// as a user meets them, the drive's libraries loaded: each edit is refused by `open` (exit 2, the line and the
// element's path or module named, the file and the folder as they were), or saved by `save` with the meaning it
// had and a second save writing the same bytes, and then, on each of its drives, `show`, the drive page (with its
// drive's pop-up menu opened and cancelled), the definition dialog cancelled and OK'd untouched, `compare` with
// the drive online and `path` each either work or fail naming why (no crash, no time-out, no success beside a
// failure the output window shows), none of them changing the file. Each edit takes a few processes: CI runs a
// few seeds; KPL_PROJECT_EDIT_DRIVEHOST_SEEDS=N runs N, from KPL_PROJECT_EDIT_FIRST_SEED (1 by default). The
// seed file is the same bytes in every run (its signature stamps fixed), so a seed's number alone makes its edit.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
    return SeedFromTheDriveOfProject();
  }

  // The seed made from the drive p.xml holds. Each `add` stamps the drive's and its adapter's configuration with
  // signatures of their own, which differ from run to run; an edit drawn by a seed's number lands at a place of
  // the file's text, so the seed gets fixed stamps before its save: the same bytes whichever run made it.
  std::string SeedFromTheDriveOfProject() {
    std::string text = ReadFile("p.xml");
    Replace(text, "<DataTypes></DataTypes>",
            "<DataTypes><DataType Name=\"QX:Drive_123x1:O:0\"><Members><Member Name=\"DriveLogic\" DataType=\"INT\" "
            "Radix=\"Binary\"/><Member Name=\"Stop\" DataType=\"BIT\" Target=\"DriveLogic\" BitNumber=\"0\"/><Member "
            "Name=\"FreqCommand\" DataType=\"INT\"/></Members></DataType></DataTypes>");
    Write("p.xml", WithFixedSignatures(text));
    std::string out;
    EXPECT_EQ(Run("save p.xml", &out), 0) << out;
    return ReadFile("p.xml");
  }

  // `text` with the bytes of each configuration signature replaced by its number in the file, as 32 hex digits.
  static std::string WithFixedSignatures(const std::string& text) {
    static const std::regex stamp("(<Signature [^>]*Bytes=\")[0-9A-Fa-f]*\"");
    std::string out;
    size_t from = 0, count = 0;
    for (std::sregex_iterator at(text.begin(), text.end(), stamp), end; at != end; ++at) {
      char fixed[40];
      std::snprintf(fixed, sizeof fixed, "%032zx", ++count);
      out += text.substr(from, static_cast<size_t>(at->position()) - from) + (*at)[1].str() + fixed + "\"";
      from = static_cast<size_t>(at->position() + at->length());
    }
    return out + text.substr(from);
  }

  // The names of the modules at the top of the project's module list, as `text` holds them.
  static std::vector<std::string> TopModules(const std::string& text) {
    std::vector<std::string> names;
    edits::Doc doc = edits::ParseXml(text);
    if (!doc) return names;
    for (xmlNode* element : edits::Elements(xmlDocGetRootElement(doc.get())))
      if (edits::Str(element->name) == "Module" && element->parent != nullptr &&
          edits::Str(element->parent->name) == "Modules")
        names.push_back(edits::AttributeOf(element, "Name"));
    return names;
  }

  // The label of the drive's own item (port 0) in the drive page's device tree, from the page step's list of
  // ports ("ports: [0 Drive 20] [5 Ethernet Adapter]"), or "".
  static std::string DriveItemLabel(const std::string& out) {
    static const std::regex ports("ports: \\[(0 [^\\]\n]*)\\]");
    std::smatch found;
    return std::regex_search(out, found, ports) ? found[1].str() : std::string();
  }

  // A failure says why: a failed step with its reason after the step's name.
  static bool FailureSaysWhy(const std::string& out) {
    static const std::regex failed("\n\\[failed\\] [^:\n]+: [^\n]*[A-Za-z]{3}");
    return std::regex_search(out, failed);
  }
  // The errors a drive's model wrote in the output window ("Error (Drive1): ..."), each line once.
  static std::set<std::string> OutputWindowErrors(const std::string& out) {
    std::set<std::string> errors;
    const size_t from = out.find("== Output window\n"), to = out.find("== Dialogs\n");
    if (from == std::string::npos || to == std::string::npos || to < from) return errors;
    std::istringstream lines(out.substr(from, to - from));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Error (", 0) == 0) errors.insert(line);
    return errors;
  }
  // Whether `out` shows an error in the output window that `standing` does not hold: the errors `show` wrote are
  // the drive's own state as its model opens it (a drive without the device its revision's database lacks), which
  // every command that opens the project writes again and reports in its own words; any other is the command's.
  static bool OutputWindowShowsAnErrorOfItsOwn(const std::string& out, const std::set<std::string>& standing) {
    const std::set<std::string> errors = OutputWindowErrors(out);
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return standing.count(e) == 0; });
  }

  // drivehost with `args` on the kept edit, a command asked to change nothing: it ends with one of `codes`
  // (never a crash, a time-out or a leak); exit 2 with a failed step that says why; any other without a failed
  // step and without an error of its own in the output window; the file as the edit's saves left it, or, for a
  // command that applies `module` (define, compare), as an `apply` of it alone leaves it: the drive's model
  // writes at each apply what it holds, so what the edit took away and the model holds again (a port's
  // configuration script, a stored property it reads another way) is written back by the first apply, whichever
  // command runs it, with stamps of its own; `define` also takes the drive's offer of an import its model made
  // when it made the drive's configuration anew (PromptImport 1), which its dialog drops unasked where no file
  // goes with it. The file is put back after a change, so that the next command is judged on its own. The output
  // in *output.
  struct KeptFile {
    const std::string& saved;
    const std::set<std::string>& standingErrors;  // those `show` wrote in the output window
    std::string applied;                          // the file after `apply e.xml MODULE`, once asked
  };
  enum class Writes { nothing, anApply, anApplyAndTheImportOffer };
  void ExpectWorksOrSaysWhy(const std::string& what, const std::string& args, const std::set<int>& codes,
                            const std::string& module, Writes writes, KeptFile& file, std::string* output = nullptr) {
    std::string out;
    const int code = Run(args, &out);
    const std::string where = what + ": drivehost " + args;
    EXPECT_NE(codes.count(code), 0u) << where << ": exit " << code << "\n" << out;
    if (code == 2) {
      EXPECT_TRUE(FailureSaysWhy(out)) << where << ": failed without saying why\n" << out;
    } else {
      EXPECT_FALSE(Has(out, "\n[failed] ")) << where << ": exit " << code << " beside a failed step\n" << out;
      EXPECT_FALSE(OutputWindowShowsAnErrorOfItsOwn(out, file.standingErrors))
          << where << ": exit " << code << " beside an error\n" << out;
    }
    if (const std::string after = ReadFile("e.xml"); after != file.saved) {
      if (writes != Writes::nothing && file.applied.empty()) {
        Write("e.xml", file.saved);
        std::string applyOut;
        EXPECT_EQ(Run("apply e.xml " + module, &applyOut), 0) << where << "\n" << applyOut;
        file.applied = ReadFile("e.xml");
      }
      const auto offerTaken = [](std::string text) {
        const std::string offered = "<PromptImport>1</PromptImport>";
        for (size_t at = text.find(offered); at != std::string::npos; at = text.find(offered, at))
          text.replace(at, offered.size(), "<PromptImport>0</PromptImport>");
        return text;
      };
      std::set<std::string> allowed;
      if (writes != Writes::nothing) allowed.insert(WithFixedSignatures(file.applied));
      if (writes == Writes::anApplyAndTheImportOffer)
        for (const std::string& before : {file.saved, file.applied})
          allowed.insert(WithFixedSignatures(offerTaken(before)));
      EXPECT_NE(allowed.count(WithFixedSignatures(after)), 0u)
          << where << ": changed the file, asked to change nothing\n" << out << "\n  the file:\n" << after
          << "\n  as the edit's saves left it:\n" << file.saved;
      Write("e.xml", file.saved);
    }
    if (output != nullptr) *output = out;
  }

  // Each command a user runs on a drive of the project, none asked to change anything.
  void ExpectEachCommandWorksOrSaysWhy(const std::string& what, const std::string& saved,
                                       const std::set<std::string>& standingErrors) {
    Write("cancel.txt", "dialog any { press 2 }\n");
    Write("ok.txt", "dialog any { press 1 }\n");
    for (const std::string& name : TopModules(saved)) {
      const std::string module = what + ", module " + name;
      KeptFile file{saved, standingErrors, {}};
      std::string out;
      ExpectWorksOrSaysWhy(module, "page e.xml " + name + " --page drive", {0, 2}, name, Writes::nothing, file, &out);
      std::string label = DriveItemLabel(out);
      if (!label.empty()) {
        for (size_t at = label.find('"'); at != std::string::npos; at = label.find('"', at + 2))
          label.insert(at, "\"");
        Write("menu.txt", "tree 1039 { rclick \"" + label + "\" }\nmenu { cancel }\n");
        ExpectWorksOrSaysWhy(module, "page e.xml " + name + " --page drive --ui menu.txt", {0, 2}, name,
                             Writes::nothing, file);
      }
      ExpectWorksOrSaysWhy(module, "define e.xml " + name + " --ui cancel.txt", {0, 2}, name,
                           Writes::anApplyAndTheImportOffer, file);
      ExpectWorksOrSaysWhy(module, "define e.xml " + name + " --ui ok.txt", {0, 2}, name,
                           Writes::anApplyAndTheImportOffer, file);
      ExpectWorksOrSaysWhy(module, "compare e.xml " + name + " --timeout 60", {0, 1, 2}, name, Writes::anApply, file);
      ExpectWorksOrSaysWhy(module, "path e.xml " + name, {0, 2}, name, Writes::nothing, file);
    }
  }

  // The names and sizes of the files of the case's folder (the file root and registry aside).
  std::map<std::string, uintmax_t> Listing() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.file_size();
    return files;
  }
};

// A seed's number makes its edit only while the seed file is the same in every run: the drive added again, in a
// project made anew (its configuration stamped anew), gives the same seed.
TEST_F(DriveHostProjectEdit, TheSeedIsTheSameBytesWhicheverRunAddedItsDrive) {
  const std::string first = Seed();
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml --force", "add p.xml --type 123 --code 276 --name Drive1 --address "
                                                 "192.168.1.20 --no-define"},
                       &out),
            0)
      << out;
  EXPECT_EQ(SeedFromTheDriveOfProject(), first);
}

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
    const std::string what = "seed " + std::to_string(number) + " (" + edits::kEditKinds[kind] +
                             "; KPL_PROJECT_EDIT_FIRST_SEED=" + std::to_string(number) +
                             " KPL_PROJECT_EDIT_DRIVEHOST_SEEDS=1 runs it alone)";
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
    ExpectEachCommandWorksOrSaysWhy(what, saved, OutputWindowErrors(out));
  }
  tally.Report("drivehost edits");
}

}  // namespace
