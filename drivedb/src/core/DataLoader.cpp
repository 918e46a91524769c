#include "core/DataLoader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <set>

#include "core/Text.h"
#include "core/XmlTree.h"

namespace drivedb {
namespace {

constexpr int64_t kMaxParametersPerTemplate = 20000;
constexpr int64_t kMaxBytes = 65536;

// A failure with its message; thrown only inside the loader and caught at its entry.
struct DataError {
  std::string message;
};

// Typed, checked access to one element's attributes.
class Reader {
 public:
  Reader(const XmlElement& element, std::string where, std::initializer_list<const char*> allowed)
      : element_(element), where_(std::move(where)) {
    for (const auto& attribute : element.attributes) {
      const std::string& name = attribute.first;
      if (std::find_if(allowed.begin(), allowed.end(), [&name](const char* a) { return name == a; }) == allowed.end())
        Fail("unknown attribute \"" + name + "\"");
    }
  }

  [[noreturn]] void Fail(const std::string& what) const { throw DataError{where_ + ": " + what}; }

  const std::string* Find(const char* name) const {
    for (const auto& [key, value] : element_.attributes)
      if (key == name) return &value;
    return nullptr;
  }
  std::string Text(const char* name, const std::string& fallback = {}) const {
    const std::string* value = Find(name);
    return value != nullptr ? *value : fallback;
  }
  std::string RequiredText(const char* name) const {
    const std::string* value = Find(name);
    if (value == nullptr) Fail(std::string("attribute \"") + name + "\" is missing");
    return *value;
  }
  int64_t Number(const char* name, int64_t fallback, int64_t low, int64_t high) const {
    const std::string* value = Find(name);
    if (value == nullptr) return fallback;
    return Checked(name, *value, low, high);
  }
  int64_t RequiredNumber(const char* name, int64_t low, int64_t high) const {
    return Checked(name, RequiredText(name), low, high);
  }
  LONG Long(const char* name, LONG fallback = 0) const {
    return static_cast<LONG>(Number(name, fallback, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
  }
  std::vector<int64_t> Numbers(const char* name, int64_t low, int64_t high) const {
    std::vector<int64_t> values;
    const std::string* text = Find(name);
    if (text == nullptr) return values;
    for (const std::string& item : Split(*text, " ,")) values.push_back(Checked(name, item, low, high));
    return values;
  }
  bool Bool(const char* name) const { return Number(name, 0, 0, 1) == 1; }

 private:
  int64_t Checked(const char* name, const std::string& text, int64_t low, int64_t high) const {
    const std::optional<int64_t> value = ParseNumber(text);
    if (!value) Fail(std::string("attribute \"") + name + "\": \"" + text + "\" is not a number");
    if (*value < low || *value > high)
      Fail(std::string("attribute \"") + name + "\": " + text + " is outside " + std::to_string(low) + ".." +
           std::to_string(high));
    return *value;
  }

  const XmlElement& element_;
  std::string where_;
};

std::u16string Bytes(const Reader& reader, const char* sizeName, int64_t size) {
  if (size % 2 != 0) reader.Fail(std::string("attribute \"") + sizeName + "\": an odd byte count");
  const std::string fill = reader.Text("fill", "seq");
  if (fill != "seq" && fill != "zero") reader.Fail("attribute \"fill\": \"" + fill + "\" is neither seq nor zero");
  std::u16string units(static_cast<size_t>(size / 2), u'\0');
  if (fill == "seq")
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(((2 * i) & 0xFF) | (((2 * i + 1) & 0xFF) << 8));
  return units;
}

// The name attribute of a parameter element, none when it has none.
std::optional<std::u16string> NamePattern(const Reader& r) {
  const std::string* name = r.Find("name");
  return name != nullptr ? std::optional<std::u16string>(Utf16(*name)) : std::nullopt;
}

// The names of numbered parameters: the element's name, where the first %d stands for the number, else
// "Parameter n". Split once, so that each of a range's parameters is named in one piece.
class NumberedName {
 public:
  explicit NumberedName(const std::optional<std::u16string>& pattern) {
    if (!pattern) {
      before_ = u"Parameter ";
      numbered_ = true;
    } else if (const size_t at = pattern->find(u"%d"); at != std::u16string::npos) {
      before_ = pattern->substr(0, at);
      after_ = pattern->substr(at + 2);
      numbered_ = true;
    } else {
      before_ = *pattern;
    }
  }
  std::u16string operator()(LONG number) const {
    if (!numbered_) return before_;
    const std::u16string digits = Number16(number);
    std::u16string name;
    name.reserve(before_.size() + digits.size() + after_.size());
    name.append(before_).append(digits).append(after_);
    return name;
  }

 private:
  std::u16string before_, after_;
  bool numbered_ = false;
};

// The fields of a parameter element other than its number and name, which a range gives each of its
// parameters alike.
ParameterDef ReadParameterFields(const Reader& r) {
  ParameterDef p;
  p.units = Utf16(r.Text("units"));
  p.description = Utf16(r.Text("descr"));
  p.dataType = static_cast<LONG>(r.Number("type", 1, -1, 255));
  p.minimum = r.Long("min", 0);
  p.maximum = static_cast<ULONG>(r.Number("max", 65535, 0, std::numeric_limits<ULONG>::max()));
  p.defaultValue = r.Long("default", 0);
  p.decimals = static_cast<LONG>(r.Number("dec", 0, 0, 9));
  p.multiplier = r.Long("mult", 1);
  p.access = r.Long("access", 0);
  p.unchecked = r.Bool("unchecked");
  p.state = r.Bool("state");
  for (int64_t flag : r.Numbers("flags", 0, 100000)) p.flags.push_back(static_cast<LONG>(flag));
  std::sort(p.flags.begin(), p.flags.end());
  p.flags.erase(std::unique(p.flags.begin(), p.flags.end()), p.flags.end());
  return p;
}

#define KPL_DDB_PARAMETER_ATTRIBUTES "name", "units", "descr", "type", "min", "max", "default", "dec", "mult", \
                                     "access", "unchecked", "state", "flags"

void ReadParameters(const XmlElement& element, const std::string& where, std::map<LONG, ParameterDef>& table) {
  Reader(element, where, {});
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name == "P") {
      Reader r(child, at, {"n", KPL_DDB_PARAMETER_ATTRIBUTES});
      const LONG number = static_cast<LONG>(r.RequiredNumber("n", 1, 65535));
      ParameterDef p = ReadParameterFields(r);
      p.number = number;
      p.name = NumberedName(NamePattern(r))(number);
      for (const XmlElement& bit : child.children) {
        if (bit.name != "Bit") r.Fail("unknown element <" + bit.name + ">");
        Reader b(bit, at + " <Bit>", {"n", "text"});
        p.bits[static_cast<LONG>(b.RequiredNumber("n", 0, 31))] = Utf16(b.RequiredText("text"));
      }
      table[number] = std::move(p);
    } else if (child.name == "Range") {
      Reader r(child, at, {"from", "to", KPL_DDB_PARAMETER_ATTRIBUTES});
      if (!child.children.empty()) r.Fail("a range has no child elements");
      const int64_t from = r.RequiredNumber("from", 1, 65535);
      const int64_t to = r.RequiredNumber("to", from, 65535);
      if (static_cast<int64_t>(table.size()) + (to - from + 1) > kMaxParametersPerTemplate)
        r.Fail("more than " + std::to_string(kMaxParametersPerTemplate) + " parameters");
      // The attributes are read once; each parameter of the range is a copy with its own number and name.
      const ParameterDef shape = ReadParameterFields(r);
      const NumberedName name(NamePattern(r));
      // Ascending numbers: each goes in after the one before.
      auto at = table.lower_bound(static_cast<LONG>(from));
      for (int64_t n = from; n <= to; ++n) {
        at = table.insert_or_assign(at, static_cast<LONG>(n), shape);
        at->second.number = static_cast<LONG>(n);
        at->second.name = name(at->second.number);
        ++at;
      }
    } else if (child.name == "Name") {
      Reader r(child, at, {"lang", "n", "text"});
      const LONG number = static_cast<LONG>(r.RequiredNumber("n", 1, 65535));
      auto it = table.find(number);
      if (it == table.end()) r.Fail("names parameter " + std::to_string(number) + ", which is not defined above");
      it->second.names[static_cast<LONG>(r.RequiredNumber("lang", 0, 255))] = Utf16(r.RequiredText("text"));
    } else {
      throw DataError{where + ": unknown element <" + child.name + ">"};
    }
    if (static_cast<int64_t>(table.size()) > kMaxParametersPerTemplate)
      throw DataError{where + ": more than " + std::to_string(kMaxParametersPerTemplate) + " parameters"};
  }
}

// A list of parameter numbers "a,b,c-d,..." that must all be defined in the template above.
std::vector<LONG> ParameterList(const Reader& r, const char* name, const Template& templ) {
  std::vector<LONG> numbers;
  for (const std::string& item : Split(r.RequiredText(name), " ,")) {
    const std::vector<std::string> ends = Split(item, "-");
    const std::optional<int64_t> from = ends.size() >= 1 && ends.size() <= 2 ? ParseNumber(ends[0]) : std::nullopt;
    const std::optional<int64_t> to = ends.size() == 2 ? ParseNumber(ends[1]) : from;
    if (!from || !to || *from < 1 || *to < *from || *to > 65535 || item.front() == '-' || item.back() == '-')
      r.Fail(std::string("attribute \"") + name + "\": \"" + item + "\" is not a parameter or range");
    if (*to - *from > 64) r.Fail(std::string("attribute \"") + name + "\": range " + item + " is too long");
    for (int64_t n = *from; n <= *to; ++n) {
      if (templ.parameters.count(static_cast<LONG>(n)) == 0)
        r.Fail(std::string("attribute \"") + name + "\": parameter " + std::to_string(n) + " is not defined above");
      numbers.push_back(static_cast<LONG>(n));
    }
  }
  return numbers;
}

void ReadDatalinks(const XmlElement& element, const std::string& where, Template& templ) {
  const Reader r(element, where, {"typeClass", "enableBase", "activeEnable"});
  templ.datalinks.typeClass = static_cast<LONG>(r.Number("typeClass", 0, 0, 255));
  templ.datalinks.enableBase = static_cast<LONG>(r.Number("enableBase", 0, 0, 65535));
  templ.datalinks.activeEnableParameter = static_cast<LONG>(r.Number("activeEnable", 0, 0, 65535));
  const LONG active = templ.datalinks.activeEnableParameter;
  if (active != 0 && templ.parameters.count(active) == 0)
    r.Fail("parameter " + std::to_string(active) + " is not defined above");
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name != "List") r.Fail("unknown element <" + child.name + ">");
    const Reader l(child, at, {"id", "params"});
    const LONG id = static_cast<LONG>(l.RequiredNumber("id", 10, 51));
    const size_t width = id == 50 || id == 51 ? 16 : 2;
    if (!((id >= 10 && id <= 13) || (id >= 20 && id <= 23) || id == 50 || id == 51)) l.Fail("no datalink list id");
    std::vector<LONG> parameters = ParameterList(l, "params", templ);
    if (parameters.size() != width) l.Fail("list " + std::to_string(id) + " holds " + std::to_string(width) + " parameters");
    if (!templ.datalinks.lists.emplace(id, std::move(parameters)).second) l.Fail("list given twice");
  }
}

void ReadStaticAssembly(const XmlElement& element, const std::string& where, Template& templ) {
  const Reader r(element, where, {"number"});
  const LONG number = static_cast<LONG>(r.RequiredNumber("number", 1, 255));
  StaticAssemblyDef assembly;
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name != "Out" && child.name != "In") r.Fail("unknown element <" + child.name + ">");
    const Reader l(child, at, {"params"});
    std::vector<LONG>& list = child.name == "Out" ? assembly.outputs : assembly.inputs;
    if (!list.empty()) l.Fail("given twice");
    list = ParameterList(l, "params", templ);
    if (list.size() != 21) l.Fail("a static assembly list holds 21 parameters");
  }
  if (assembly.outputs.empty() || assembly.inputs.empty()) r.Fail("needs <Out> and <In>");
  if (!templ.staticAssemblies.emplace(number, std::move(assembly)).second) r.Fail("SA number given twice");
}

void ReadWizards(const XmlElement& element, const std::string& where, Template& templ) {
  const Reader r(element, where, {});
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name != "Wizard") r.Fail("unknown element <" + child.name + ">");
    if (!child.children.empty()) throw DataError{at + ": unexpected child element <" + child.children.front().name + ">"};
    const Reader w(child, at, {"file", "class", "descr", "op"});
    templ.wizards.push_back(WizardDef{Utf16(w.RequiredText("file")), Utf16(w.RequiredText("class")),
                                      Utf16(w.Text("descr")), Utf16(w.Text("op"))});
  }
}

void ReadTemplate(const XmlElement& element, Catalogue& catalogue) {
  auto templ = std::make_unique<Template>();
  templ->id = Reader(element, "<Template>", {"id", "family", "peripheral", "keyKind", "name", "saNumber"})
                  .RequiredText("id");
  const std::string where = "<Template id=\"" + templ->id + "\">";
  Reader t(element, where, {"id", "family", "peripheral", "keyKind", "name", "saNumber"});
  if (catalogue.templates.count(templ->id) != 0) t.Fail("the id is defined twice");
  templ->family = static_cast<LONG>(t.RequiredNumber("family", 0, 255));
  templ->peripheral = t.Bool("peripheral") || IsPeripheralFamily(templ->family);
  templ->keyKind = static_cast<LONG>(t.Number("keyKind", 0, 0, 0xFFFF));
  templ->name = Utf16(t.Text("name", templ->id));
  templ->saNumber = static_cast<LONG>(t.Number("saNumber", 0, 0, 0xFFFF));
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name == "Config") {
      Reader c(child, at, {"code", "text"});
      templ->configTexts[static_cast<LONG>(c.RequiredNumber("code", 0, 0xFFFF))] = Utf16(c.RequiredText("text"));
    } else if (child.name == "Attr" || child.name == "Flag") {
      Reader c(child, at, {"id", "value"});
      const LONG id = c.Long("id", -1);
      if (c.Find("id") == nullptr) c.Fail("attribute \"id\" is missing");
      auto& map = child.name == "Attr" ? templ->attributes : templ->flags;
      map[id] = child.name == "Attr" ? c.Long("value") : static_cast<LONG>(c.Number("value", 1, 0, 1));
    } else if (child.name == "Diagrams") {
      Reader c(child, at, {});
      templ->diagrams = true;
    } else if (child.name == "Diag") {
      Reader c(child, at, {"item", "value"});
      templ->diagnosticItems[static_cast<LONG>(c.RequiredNumber("item", 0, 100000))] = c.Long("value");
    } else if (child.name == "Text") {
      Reader c(child, at, {"id", "value"});
      templ->texts[static_cast<LONG>(c.RequiredNumber("id", 0, 100000))] = Utf16(c.Text("value"));
    } else if (child.name == "Generic") {
      Reader c(child, at, {"id", "value", "text", "status"});
      templ->generic[static_cast<LONG>(c.RequiredNumber("id", 0, 100000))] =
          GenericDefault{Utf16(c.Text("text")), c.Long("value"), c.Long("status")};
    } else if (child.name == "ConfigObject") {
      Reader c(child, at, {"channel", "bytes", "fill"});
      const int64_t channel = c.RequiredNumber("channel", 1, 2);
      const int64_t size = c.RequiredNumber("bytes", 0, kMaxBytes);
      if (size % 66 != 0) c.Fail("attribute \"bytes\": config objects are whole 66-byte records");
      templ->channel[channel - 1] = Bytes(c, "bytes", size);
    } else if (child.name == "Fnk") {
      Reader c(child, at, {"size", "fill"});
      templ->fnkSize = static_cast<LONG>(c.RequiredNumber("size", 0, kMaxBytes));
      templ->fnk = Bytes(c, "size", templ->fnkSize);
    } else if (child.name == "Rating") {
      Reader c(child, at, {"code", "options", "voltage", "duties", "duty", "variant", "option", "text", "catalog",
                           "descr", "t31", "t33", "t36", "t37"});
      RatingDef rating;
      rating.code = static_cast<LONG>(c.RequiredNumber("code", 1, std::numeric_limits<LONG>::max()));
      rating.options = c.Long("options", 0);
      rating.voltage = Utf16(c.Text("voltage"));
      rating.duties = Utf16(c.Text("duties"));
      rating.duty = static_cast<LONG>(c.Number("duty", 0, 0, 15));
      rating.variant = static_cast<LONG>(c.Number("variant", 0, 0, 1));
      rating.option = Utf16(c.Text("option", "None"));
      rating.text = Utf16(c.Text("text"));
      rating.catalog = Utf16(c.Text("catalog"));
      rating.description = Utf16(c.Text("descr"));
      rating.ratingPart1 = Utf16(c.Text("t31"));
      rating.ratingPart3 = Utf16(c.Text("t33"));
      rating.ratingPart4 = Utf16(c.Text("t36"));
      rating.ratingPart2 = Utf16(c.Text("t37"));
      if (templ->FindRating(rating.code) != nullptr) c.Fail("rating " + std::to_string(rating.code) + " twice");
      templ->ratings.push_back(std::move(rating));
    } else if (child.name == "RatingNames") {
      Reader c(child, at, {"duty", "variant"});
      templ->dutyNames = Utf16(c.RequiredText("duty"));
      templ->variantNames = Utf16(c.Text("variant"));
    } else if (child.name == "Params") {
      ReadParameters(child, at, templ->parameters);
    } else if (child.name == "VirtualParams") {
      ReadParameters(child, at, templ->virtualParameters);
    } else if (child.name == "Notify") {
      // The notification type of some parameters of the normal table, for one config or all.
      Reader c(child, at, {"type", "params", "config"});
      const int64_t type = c.RequiredNumber("type", 1, 21);
      if (type != 1 && type != 21) c.Fail("attribute \"type\": a parameter change is reported as 1 or 21");
      const LONG config = c.Find("config") != nullptr ? static_cast<LONG>(c.RequiredNumber("config", 0, 0xFFFF)) : -1;
      for (const LONG parameter : ParameterList(c, "params", *templ))
        templ->notificationTypes[{config, parameter}] = static_cast<LONG>(type);
    } else if (child.name == "State") {
      // Parameters that are the device's own state under one config of the template alone.
      Reader c(child, at, {"config", "params"});
      const LONG config = static_cast<LONG>(c.RequiredNumber("config", 0, 0xFFFF));
      if (templ->configTexts.count(config) == 0)
        c.Fail("attribute \"config\": " + std::to_string(config) + " is not a config of the template given above");
      for (const LONG parameter : ParameterList(c, "params", *templ))
        templ->stateParametersByConfig[config].insert(parameter);
    } else if (child.name == "Datalinks") {
      ReadDatalinks(child, at, *templ);
    } else if (child.name == "StaticAssembly") {
      ReadStaticAssembly(child, at, *templ);
    } else if (child.name == "Wizards") {
      if (!templ->wizards.empty()) t.Fail("<Wizards> given twice");
      ReadWizards(child, at, *templ);
    } else {
      t.Fail("unknown element <" + child.name + ">");
    }
    if (child.name != "Params" && child.name != "VirtualParams" && child.name != "Datalinks" &&
        child.name != "StaticAssembly" && child.name != "Wizards" && !child.children.empty())
      throw DataError{at + ": unexpected child element <" + child.children.front().name + ">"};
  }
  catalogue.templates[templ->id] = std::move(templ);
}

std::pair<LONG, LONG> Revision(const Reader& r, const char* name, const std::string& text) {
  const std::vector<std::string> parts = Split(text, ".");
  const std::optional<int64_t> major = parts.size() == 2 ? ParseNumber(parts[0]) : std::nullopt;
  const std::optional<int64_t> minor = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
  if (!major || !minor || *major < 0 || *major > 255 || *minor < 0 || *minor > 999 ||
      std::count(text.begin(), text.end(), '.') != 1)
    r.Fail(std::string("attribute \"") + name + "\": \"" + text + "\" is not a revision major.minor");
  return {static_cast<LONG>(*major), static_cast<LONG>(*minor)};
}

void ReadDatabase(const XmlElement& element, Catalogue& catalogue) {
#define KPL_DDB_DATABASE_ATTRIBUTES "template", "brand", "config", "languages", "revisions", "customCode", \
                                    "hostFamilies", "hostRevMin", "hostRevMax", "ratings"
  const std::string id = Reader(element, "<Database>", {KPL_DDB_DATABASE_ATTRIBUTES}).RequiredText("template");
  const Reader r(element, "<Database template=\"" + id + "\">", {KPL_DDB_DATABASE_ATTRIBUTES});
  if (!element.children.empty()) r.Fail("a database has no child elements");
  const Template* templ = catalogue.FindTemplate(id);
  if (templ == nullptr) r.Fail("no template \"" + id + "\" above it");
  DatabaseEntry base;
  base.templ = templ;
  base.family = templ->family;
  base.brand = static_cast<LONG>(r.Number("brand", 1, 0, 0xFFFF));
  base.customCode = static_cast<LONG>(r.Number("customCode", 0, 0, 0xFFFF));
  for (int64_t family : r.Numbers("hostFamilies", 0, 255)) base.hostFamilies.push_back(static_cast<LONG>(family));
  if (r.Find("hostRevMin") != nullptr) {
    const auto [major, minor] = Revision(r, "hostRevMin", r.Text("hostRevMin"));
    base.hostRevisionMin = major * 1000 + minor;
  }
  if (r.Find("hostRevMax") != nullptr) {
    const auto [major, minor] = Revision(r, "hostRevMax", r.Text("hostRevMax"));
    base.hostRevisionMax = major * 1000 + minor;
  }
  for (int64_t rating : r.Numbers("ratings", 1, std::numeric_limits<LONG>::max())) {
    if (templ->FindRating(static_cast<LONG>(rating)) == nullptr)
      r.Fail("rating " + std::to_string(rating) + " is not a rating of the template");
    base.ratings.push_back(static_cast<LONG>(rating));
  }
  const std::vector<int64_t> configs = r.Numbers("config", 0, 0xFFFF);
  const std::vector<int64_t> languages = r.Numbers("languages", 0, 255);
  const std::vector<std::string> revisions = Split(r.RequiredText("revisions"), " ");
  if (configs.empty()) r.Fail("attribute \"config\" lists no code");
  if (languages.empty()) r.Fail("attribute \"languages\" lists no language");
  if (revisions.empty()) r.Fail("attribute \"revisions\" lists no revision");
  for (int64_t config : configs)
    for (int64_t language : languages)
      for (const std::string& revision : revisions) {
        DatabaseEntry entry = base;
        entry.config = static_cast<LONG>(config);
        entry.language = static_cast<LONG>(language);
        std::tie(entry.major, entry.minor) = Revision(r, "revisions", revision);
        catalogue.databases.push_back(std::move(entry));
      }
}

}  // namespace

bool LoadDataText(std::string_view xml, Catalogue& catalogue, std::string& error) {
  catalogue = Catalogue{};
  XmlElement root;
  if (!ParseXmlTree(xml, root, error)) return false;
  try {
    if (root.name != "DriveDBStandIn") throw DataError{"the root element is <" + root.name + ">, not <DriveDBStandIn>"};
    const Reader r(root, "<DriveDBStandIn>", {"version"});
    if (r.RequiredText("version") != "1") r.Fail("only version 1 is known");
    for (const XmlElement& child : root.children) {
      if (child.name == "Server") {
        const Reader s(child, "<Server>", {"firstSI", "locale", "dbRoot"});
        if (!child.children.empty()) s.Fail("<Server> has no child elements");
        catalogue.firstSI = static_cast<LONG>(s.Number("firstSI", 1001, 1, 1 << 30));
        catalogue.locale = static_cast<LONG>(s.Number("locale", 1033, 0, 0xFFFF));
        if (const std::string* root = s.Find("dbRoot"); root != nullptr) {
          // An absolute Windows path: "X:\..." with nothing that climbs out of it.
          const bool absolute = root->size() >= 3 && std::isalpha(static_cast<unsigned char>((*root)[0])) &&
                                (*root)[1] == ':' && (*root)[2] == '\\';
          if (!absolute || root->find("..") != std::string::npos)
            s.Fail("attribute \"dbRoot\": \"" + *root + "\" is not an absolute path X:\\...");
          catalogue.dbRoot = Utf16(*root);
        }
        catalogue.serverGiven = true;
      } else if (child.name == "Template") {
        ReadTemplate(child, catalogue);
      } else if (child.name == "Database") {
        ReadDatabase(child, catalogue);
      } else {
        throw DataError{"<DriveDBStandIn>: unknown element <" + child.name + ">"};
      }
    }
  } catch (const DataError& failure) {
    error = failure.message;
    catalogue = Catalogue{};
    return false;
  }
  return true;
}

}  // namespace drivedb
