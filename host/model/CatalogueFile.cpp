// Reading the module catalogue's data file. Every value is checked; the first problem ends the load with its
// reason and the element's position, so that a broken file is named instead of giving odd modules later.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Catalogue.h"
#include "ComBase.h"
#include "FileText.h"
#include "XmlReader.h"

namespace host {

namespace {

// Bounds that keep a hostile file from building huge tables.
// The catalogue is a few kilobytes; a file far larger is not one.
constexpr size_t kMaxCatalogueFileSize = size_t{8} << 20;
// Each limit is compared with the current size before an element is added, so a table can reach
// exactly this many entries and the next element ends the load. Only the shared ProductCodes of a
// type are counted after they have been parsed.
constexpr size_t kMaxTypes = 1000;
constexpr size_t kMaxFields = 16;
constexpr size_t kMaxChoices = 256;
constexpr size_t kMaxRows = 4096;
// One bound for three things: the revisions in a list, the lists with ProductCodes in a type, and
// the codes in a type's own ProductCodes attribute.
constexpr size_t kMaxRevisions = 256;

// Walks the parsed tree from the top down: Read calls ReadType for each module type, which calls
// ReadDefinition and ReadRevisions. A failure at any depth records its reason in error and returns
// at once through all callers. error is never cleared, so each load needs a Reader of its own.
class Reader {
 public:
  // The types come back through the parameter while the returned Catalogue is still without them;
  // Parse moves them in. After a failure, types still holds the module types read before the bad
  // one, and the caller must drop them.
  std::optional<Catalogue> Read(const xml::Node& root, std::vector<ModuleType>& types) {
    if (root.name != u"ModuleTypes") return Fail(root, "the root element is not ModuleTypes");
    LONG format = 0;
    if (!Long(root, u"FormatVersion", format) || format != 1) return Fail(root, "unknown FormatVersion");
    for (const auto& child : root.children) {
      if (child->name != u"ModuleType") return Fail(*child, "unexpected element " + Utf8(child->name));
      if (types.size() == kMaxTypes) return Fail(*child, "too many module types");
      ModuleType type;
      if (!ReadType(*child, type)) return std::nullopt;
      // Compares with every earlier type. With at most 1000 types that is under 500,000
      // comparisons, so no index is kept.
      const bool duplicate = std::any_of(types.begin(), types.end(),
                                         [&](const ModuleType& t) { return t.productType == type.productType; });
      if (duplicate) return Fail(*child, "product type " + Num(type.productType) + " is listed twice");
      types.push_back(std::move(type));
    }
    if (types.empty()) return Fail(root, "no module types");
    return Catalogue();
  }

  std::string error;

 private:
  // The first reason wins: a later call leaves error as it is. The nullopt converts to the empty
  // result of Read, and Bad wraps the same step for the functions that return bool.
  std::nullopt_t Fail(const xml::Node& node, const std::string& why) {
    if (error.empty()) error = why + " (element " + Utf8(node.name) + " at byte " + std::to_string(node.begin) + ")";
    return std::nullopt;
  }
  bool Bad(const xml::Node& node, const std::string& why) {
    Fail(node, why);
    return false;
  }

  // A missing attribute and one that is not a number both give false. Where the attribute is
  // optional, the caller has to test for its presence first, as ReadType does for HelpID.
  static bool Long(const xml::Node& node, std::u16string_view key, LONG& out) {
    const std::u16string* text = node.Attribute(key);
    return text != nullptr && xml::ToLong(*text, out);
  }
  // An attribute that is present but empty counts as given. When an optional one is missing, the
  // result is true and out keeps its old value.
  static bool Text(const xml::Node& node, std::u16string_view key, std::u16string& out, bool required = true) {
    const std::u16string* text = node.Attribute(key);
    if (text == nullptr) return !required;
    out = *text;
    return true;
  }
  // Blank-separated numbers.
  static bool Numbers(const std::u16string& text, std::vector<LONG>& out) {
    // Values are appended to out, so callers pass an empty vector. In "0 12" the first piece ends
    // at 1 and at moves to 2; the second ends at 4, the size of the text, and the loop stops.
    size_t at = 0;
    while (at < text.size()) {
      const size_t blank = text.find(u' ', at);
      const size_t end = blank == std::u16string::npos ? text.size() : blank;
      LONG value = 0;
      if (!xml::ToLong(std::u16string_view(text).substr(at, end - at), value)) return false;
      out.push_back(value);
      at = end == text.size() ? end : end + 1;
    }
    // An empty text has no piece to fail on, so it is turned down here: a list has at least one
    // number.
    return !out.empty();
  }

  // Fills type in place and may leave it half filled on failure; Read adds it to the list only
  // after true. The shared ProductCodes come last, because their check looks at the codes of the
  // whole type.
  bool ReadType(const xml::Node& node, ModuleType& type) {
    std::u16string kind, address, configTag;
    // The chain stops at the first attribute that is missing or not a number, and one message
    // covers them all.
    if (!Long(node, u"ProductType", type.productType) || !Long(node, u"ProductCode", type.defaultProductCode) ||
        !Text(node, u"Kind", kind) || !Text(node, u"Address", address) ||
        !Text(node, u"CatalogNumber", type.catalogNumber) || !Text(node, u"Description", type.description) ||
        !Text(node, u"VendorName", type.vendorName) || !Long(node, u"VendorID", type.vendorId) ||
        !Text(node, u"Series", type.series) || !Text(node, u"ConfigTag", configTag))
      return Bad(node, "a module type needs ProductType, ProductCode, Kind, Address, CatalogNumber, Description, "
                       "VendorName, VendorID, Series and ConfigTag");
    // The product code has to fit 16 bits, 0 to 65535. The product type only has to be
    // non-negative.
    if (type.productType < 0 || type.defaultProductCode < 0 || type.defaultProductCode > 0xFFFF)
      return Bad(node, "the product type or code is out of range");
    if (kind != u"Drive" && kind != u"Generic") return Bad(node, "Kind is Drive or Generic");
    type.drive = kind == u"Drive";
    if (address == u"ENET") type.address = AddressKind::Enet;
    else if (address == u"NODE") type.address = AddressKind::Node;
    else if (address == u"PORT") type.address = AddressKind::DrivePort;
    else return Bad(node, "Address is ENET, NODE or PORT");
    if (configTag != u"0" && configTag != u"1") return Bad(node, "ConfigTag is 0 or 1");
    type.configTag = configTag == u"1";
    if (!Text(node, u"HelpFile", type.helpFile, false)) return false;
    // Tests for presence first, so that a type without HelpID passes and only a malformed number
    // is reported.
    if (node.Attribute(u"HelpID") != nullptr && !Long(node, u"HelpID", type.helpId))
      return Bad(node, "HelpID is a number");
    // The help file is handed to the help viewer below the program-files root: a relative path only.
    if (type.helpFile.find(u"..") != std::u16string::npos || type.helpFile.find(u':') != std::u16string::npos)
      return Bad(node, "HelpFile must stay below the module-files folder");
    // Both children are looked for before either is read, so a missing Revisions is reported ahead
    // of any problem inside the definition.
    const xml::Node* definition = node.Child(u"TypeDefinition");
    if (definition == nullptr || node.Child(u"Revisions") == nullptr)
      return Bad(node, "a module type needs TypeDefinition and Revisions");
    if (!ReadDefinition(*definition, type)) return false;
    // One list for the catalogued product; more, each naming its ProductCodes, for other products of the type.
    bool ownList = false;
    // Lists with and without ProductCodes may come in any order, since the type's own code is
    // already known from the attributes.
    for (const xml::Node* revisions : node.ChildrenNamed(u"Revisions")) {
      const std::u16string* codes = revisions->Attribute(u"ProductCodes");
      if (codes == nullptr) {
        if (ownList) return Bad(*revisions, "a module type has one Revisions without ProductCodes");
        ownList = true;
        if (!ReadRevisions(*revisions, type.revisions)) return false;
        continue;
      }
      // Counts only the lists with ProductCodes; the type's own list is kept apart in
      // type.revisions.
      if (type.productRevisions.size() == kMaxRevisions) return Bad(*revisions, "too many revision lists");
      ProductRevisionList product;
      if (!Numbers(*codes, product.productCodes)) return Bad(*revisions, "ProductCodes are numbers");
      // The type's own code is refused here because the list without ProductCodes already covers
      // it.
      for (LONG code : product.productCodes) {
        if (code < 0 || code > 0xFFFF || code == type.defaultProductCode)
          return Bad(*revisions, "product code " + Num(code) + " is out of range or the type's own");
        for (const ProductRevisionList& other : type.productRevisions)
          if (std::find(other.productCodes.begin(), other.productCodes.end(), code) != other.productCodes.end())
            return Bad(*revisions, "product code " + Num(code) + " has two revision lists");
      }
      if (!ReadRevisions(*revisions, product.list)) return false;
      type.productRevisions.push_back(std::move(product));
    }
    // The earlier check only proved that some Revisions exists; they may all carry ProductCodes.
    if (!ownList) return Bad(node, "a module type needs a Revisions without ProductCodes, for its own product code");
    // More products of the type that share the catalogued product's revisions.
    if (const std::u16string* codes = node.Attribute(u"ProductCodes")) {
      if (!Numbers(*codes, type.sharedRevisionCodes) || type.sharedRevisionCodes.size() > kMaxRevisions)
        return Bad(node, "ProductCodes are numbers");
      for (LONG code : type.sharedRevisionCodes) {
        // The shared codes are already stored in the type at this point, so a count of 1 is the
        // code itself and a higher count means that it is named elsewhere too.
        const std::vector<LONG> all = type.ProductCodes();
        if (code < 0 || code > 0xFFFF || std::count(all.begin(), all.end(), code) != 1)
          return Bad(node, "product code " + Num(code) + " is out of range or named twice");
      }
    }
    return true;
  }

  // Reads all fields before any row, because a row is checked against the choices of the fields.
  // Elements are picked by name, so Row elements may stand before Field elements in the file.
  bool ReadDefinition(const xml::Node& node, ModuleType& type) {
    if (!Long(node, u"DefaultConfigID", type.defaultConfigId)) return Bad(node, "DefaultConfigID is a number");
    for (const xml::Node* field : node.ChildrenNamed(u"Field")) {
      if (type.fields.size() == kMaxFields) return Bad(*field, "too many fields");
      TypeDefinitionField f;
      if (!Text(*field, u"Name", f.name) || !Text(*field, u"Key", f.key) || f.key.empty())
        return Bad(*field, "a field needs Name and a Key");
      for (const TypeDefinitionField& other : type.fields)
        if (other.key == f.key) return Bad(*field, "the key " + Utf8(f.key) + " is used twice");
      for (const xml::Node* choice : field->ChildrenNamed(u"Choice")) {
        if (f.choices.size() == kMaxChoices) return Bad(*choice, "too many choices");
        std::u16string text;
        if (!Text(*choice, u"Text", text)) return Bad(*choice, "a choice needs Text");
        // The position matters: rows refer to a choice by its zero-based index in this vector.
        f.choices.push_back(text);
      }
      if (f.choices.empty()) return Bad(*field, "a field needs at least one choice");
      type.fields.push_back(std::move(f));
    }
    if (type.fields.empty()) return Bad(node, "a type definition needs at least one field");
    std::set<LONG> ids;
    for (const xml::Node* row : node.ChildrenNamed(u"Row")) {
      if (type.rows.size() == kMaxRows) return Bad(*row, "too many rows");
      TypeDefinitionRow r{{}, 0};
      const std::u16string* choices = row->Attribute(u"Choices");
      if (choices == nullptr || !Numbers(*choices, r.choices) || !Long(*row, u"ConfigID", r.configId))
        return Bad(*row, "a row needs Choices (numbers) and ConfigID");
      // Has to come before the loop, which uses the row's positions as indexes into type.fields.
      if (r.choices.size() != type.fields.size()) return Bad(*row, "a row gives one choice per field");
      // With two fields, "0 2" means the first choice of the first field and the third of the
      // second. A field with three choices accepts 0, 1 and 2.
      for (size_t i = 0; i < r.choices.size(); ++i)
        if (r.choices[i] < 0 || static_cast<size_t>(r.choices[i]) >= type.fields[i].choices.size())
          return Bad(*row, "a row names a choice its field does not have");
      if (!ids.insert(r.configId).second) return Bad(*row, "config id " + Num(r.configId) + " has two rows");
      // Asked before the row is added, so a hit can only come from an earlier row.
      if (Catalogue::ConfigIdOfChoices(type, r.choices)) return Bad(*row, "two rows have the same choices");
      type.rows.push_back(std::move(r));
    }
    // Also catches a definition without rows, since ids is then empty.
    if (ids.count(type.defaultConfigId) == 0) return Bad(node, "DefaultConfigID has no row");
    // Post-init of a drive needs a config id.
    if (type.drive && type.defaultConfigId == 0) return Bad(node, "a drive type's DefaultConfigID is not 0");
    return true;
  }

  // Used for the type's own list and for the lists of other products, so both follow the same
  // rules.
  bool ReadRevisions(const xml::Node& node, RevisionList& list) {
    if (!Long(node, u"DefaultMajor", list.defaultMajor) || !Long(node, u"DefaultMinor", list.defaultMinor))
      return Bad(node, "Revisions needs DefaultMajor and DefaultMinor");
    for (const xml::Node* revision : node.ChildrenNamed(u"Revision")) {
      if (list.majors.size() == kMaxRevisions) return Bad(*revision, "too many revisions");
      Revision r{0, 0};
      if (!Long(*revision, u"Major", r.major) || !Long(*revision, u"HighestMinor", r.highestMinor) || r.major < 1 ||
          r.major > 255 || r.highestMinor < 0 || r.highestMinor > 255)
        return Bad(*revision, "a revision needs Major (1-255) and HighestMinor (0-255)");
      for (const Revision& other : list.majors)
        if (other.major == r.major) return Bad(*revision, "major " + Num(r.major) + " is listed twice");
      list.majors.push_back(r);
    }
    // The default minor may be lower than the highest: with major 3 and highest minor 5, defaults
    // 3.0 to 3.5 pass and 3.6 fails. An empty list fails here too, as nothing can match.
    const auto fits = std::find_if(list.majors.begin(), list.majors.end(), [&](const Revision& r) {
      return r.major == list.defaultMajor && list.defaultMinor >= 0 && list.defaultMinor <= r.highestMinor;
    });
    if (fits == list.majors.end()) return Bad(node, "the default revision is not one of the listed revisions");
    return true;
  }
};

struct BuiltinState {
  Catalogue catalogue;
  std::string error;
};

const BuiltinState& Builtins() {
  // The file is loaded once, on the first call, even if several threads arrive together. Later
  // changes to the file have no effect until the program restarts.
  static const BuiltinState state = [] {
    BuiltinState s;
    const std::filesystem::path file = ProgramFolder() / Catalogue::kFileName;
    std::string error;
    // A failed load is kept as well: the catalogue stays default-constructed, the reason goes to
    // error, and no second attempt is made.
    if (std::optional<Catalogue> loaded = Catalogue::Load(file, &error)) s.catalogue = std::move(*loaded);
    else s.error = error;
    return s;
  }();
  return state;
}

}  // namespace

// Turns text into a catalogue in two stages, XML first and then the Reader's checks. error may be
// null and is written only on failure.
std::optional<Catalogue> Catalogue::Parse(std::string_view utf8, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Catalogue> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  xml::ParseResult parsed = xml::Parse(utf8);
  if (!parsed.error.empty() || parsed.root == nullptr)
    return fail("not well-formed XML: " + parsed.error + " at byte " + std::to_string(parsed.errorOffset));
  Reader reader;
  std::vector<ModuleType> types;
  std::optional<Catalogue> catalogue = reader.Read(*parsed.root, types);
  if (!catalogue) return fail(reader.error);
  catalogue->m_types = std::move(types);
  return catalogue;
}

// Parse gets a local string, so that the file's path can be put in front of its reason before the
// caller sees it.
std::optional<Catalogue> Catalogue::Load(const std::filesystem::path& file, std::string* error) {
  std::string text;
  if (!ReadFileText(file.string(), kMaxCatalogueFileSize, text, error)) return std::nullopt;
  std::string why;
  std::optional<Catalogue> catalogue = Parse(text, &why);
  if (!catalogue && error != nullptr) *error = file.string() + ": " + why;
  return catalogue;
}

// Builtin and BuiltinError share one state, so either may be called first, and the references stay
// valid while the program runs.
const Catalogue& Catalogue::Builtin() { return Builtins().catalogue; }
const std::string& Catalogue::BuiltinError() { return Builtins().error; }

// On Linux /proc/self/exe links to the running executable. If the link cannot be read, the current
// folder is used; both calls take an error code and so report failure without throwing.
std::filesystem::path ProgramFolder() {
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  return code ? std::filesystem::current_path(code) : self.parent_path();
}

}  // namespace host
