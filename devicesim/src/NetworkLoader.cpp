// The network data file: a <DeviceNetwork> with at most one <Controller> (first) and any number of <Drive>
// elements (devicesim/data/README.md). Every element and attribute is checked; an unknown one is an error,
// so that a mistyped name never passes silently.
#include "devicesim/NetworkLoader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <set>

#include "LoaderValues.h"
#include "XmlTree.h"
#include "devicesim/Route.h"
#include "kpl/base/utf.h"
#include "kpl/text/codepage.h"

namespace devicesim {
namespace {

// Turns the XML text of a device network into a Network, or into a message telling the line and
// element that were refused. LoadNetworkText and LoadNetworkFile read the XML tree, and Build
// walks its top-level elements in file order, reading one into a Controller or Device and adding
// it to the network before going on. That order matters, because drives and nodes are checked
// against the controller, bridges and addresses already added. Every element passes through
// Attributes, which checks names first and then converts values. A refusal is thrown as LoadError
// and becomes the caller's error text in BuildOrFail, so no half-built network is handed out.
struct LoadError {
  std::string message;
};

// Upper bound for values stored in an int: the range check comes before the cast, so the cast
// loses nothing.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kValueMin = std::numeric_limits<int32_t>::min();
// Together with kValueMin this lets a 32-bit value be written signed or unsigned. 4294967295 and
// -1 both pass and, once cast to int32_t, are the same bits.
constexpr int64_t kValueMax = std::numeric_limits<uint32_t>::max();  // unsigned values are kept bit for bit
// Limits the byte attributes and the controller's route. The refusal in ByteText spells the number
// out, so the two must change together.
constexpr size_t kMaxAttributeBytes = 65535;
// Counted in UTF-16 units by CheckProductName, whose refusal also spells the number out.
constexpr size_t kMaxProductName = 32;
// A device's name becomes a module's or the controller's name in the host, whose names are tag names of at most
// 40 characters.
constexpr size_t kMaxDeviceName = 40;
// Values quoted in a refusal are cut to this many characters: the message must stay readable whatever the file.
constexpr size_t kMaxQuotedValue = 64;

// Length is measured in UTF-16 units, not in the bytes of the UTF-8. A value of 64 units is quoted
// whole; one of 70 becomes its first 64 units, three dots and "(70 characters)".
std::string Quoted(const std::string& value) {
  const std::u16string text = kpl::Utf16FromUtf8(value);
  if (text.size() <= kMaxQuotedValue) return "\"" + value + "\"";
  // Cut between characters, never inside one.
  size_t cut = kMaxQuotedValue;
  // A high surrogate as the last unit kept would be parted from its low half at text[cut]. With a
  // pair in units 63 and 64 (from 0), cut drops from 64 to 63 and the pair is left out whole.
  if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return "\"" + kpl::Utf8FromUtf16(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) + " characters)";
}

// A place in the file as a refusal names it: the line, then the element's path.
std::string At(const XmlElement& element, const std::string& path) {
  return "line " + std::to_string(element.line) + ", " + path;
}

// The line number is the child's own, while the path is that of the element holding it, so the
// message points at the stray element and says where it does not belong.
[[noreturn]] void UnknownElement(const XmlElement& child, const std::string& parentPath) {
  throw LoadError{At(child, parentPath) + ": unknown element <" + child.name + ">"};
}

// Whether an element may hold elements of its own: a leaf's every child is refused, so that nothing written
// inside it is passed over.
enum class Children { None, Read };

// The attributes of one element, each checked against the names the element allows.
class Attributes {
 public:
  // Keeps a reference to the element, so the XML tree must outlive this object; the path is its
  // own copy. Unknown attributes are refused before children, both before any value is read, so a
  // reader that builds an Attributes first need not look for strays itself. An element whose
  // children are to be read must pass Children::Read, or its first child is refused here.
  Attributes(const XmlElement& element, std::string path, std::initializer_list<std::string_view> allowed,
             Children children = Children::None)
      : element_(element), path_(std::move(path)) {
    for (const auto& [name, value] : element.attributes) {
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        throw LoadError{Where() + ": unknown attribute \"" + name + "\""};
      }
    }
    if (children == Children::None && !element.children.empty()) UnknownElement(element.children.front(), path_);
  }

  // "line 12, <Drive name="D"> > <Param n="1">": where a refusal stands.
  std::string Where() const { return At(element_, path_); }
  // The element's path, which its children's paths start with.
  const std::string& Path() const { return path_; }
  // Null means the attribute is absent; a present but empty one gives a pointer to an empty
  // string. Callers rely on the difference. The pointer leads into the XML tree and needs no copy.
  const std::string* Find(std::string_view name) const {
    for (const auto& [attribute, value] : element_.attributes) {
      if (attribute == name) return &value;
    }
    return nullptr;
  }
  // Quotes the offending value when the attribute is there and leaves it out when it is not, so
  // the same function serves "is missing" and a bad value.
  [[noreturn]] void Fail(std::string_view name, std::string_view why) const {
    const std::string* value = Find(name);
    throw LoadError{Where() + ": attribute " + std::string(name) + (value ? "=" + Quoted(*value) : std::string()) + " " +
                    std::string(why)};
  }
  // Refuses absence alone: an empty value passes, which is why callers that need text, such as
  // those for bridge, driver or network names, test for empty themselves.
  const std::string& Required(std::string_view name) const {
    const std::string* value = Find(name);
    if (value == nullptr) Fail(name, "is missing");
    return *value;
  }
  // The fallback stands in for an absent attribute, not for an empty one. A port with an empty
  // kind therefore does not become a peripheral but is refused.
  std::string Text(std::string_view name, std::string fallback = {}) const {
    const std::string* value = Find(name);
    return value != nullptr ? *value : fallback;
  }
  // The fallback is not held to the range, so a caller can pass a value outside it to mean "not
  // given": a drive's network is 1 to 14 when written and 0 when absent.
  int64_t Integer(std::string_view name, int64_t minimum, int64_t maximum, int64_t fallback) const {
    const std::string* value = Find(name);
    return value != nullptr ? ToInteger(name, *value, minimum, maximum) : fallback;
  }
  int64_t RequiredInteger(std::string_view name, int64_t minimum, int64_t maximum) const {
    return ToInteger(name, Required(name), minimum, maximum);
  }
  // An optional attribute that is absent gives no bytes, the same result as one whose text parses
  // to no bytes.
  Bytes ByteText(std::string_view name, bool required) const {
    const std::string* value = required ? &Required(name) : Find(name);
    Bytes bytes;
    if (value != nullptr && !ParseBytes(*value, kMaxAttributeBytes, bytes)) {
      Fail(name, "is not hexadecimal byte pairs (at most 65535 bytes)");
    }
    return bytes;
  }

 private:
  // The one conversion behind Integer and RequiredInteger. Since the range is checked here, their
  // callers may cast the result to the narrower field type whose limits they passed.
  int64_t ToInteger(std::string_view name, const std::string& text, int64_t minimum, int64_t maximum) const {
    int64_t value = 0;
    if (!ParseInteger(text, minimum, maximum, value)) {
      Fail(name, "is not an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return value;
  }

  const XmlElement& element_;
  std::string path_;
};

// An element's path: its parent's, then its name with the attribute that tells it from its siblings.
std::string Describe(const XmlElement& element, std::string_view key, const std::string& parent) {
  std::string text = parent.empty() ? std::string() : parent + " > ";
  text += "<" + element.name;
  for (const auto& [name, value] : element.attributes) {
    if (name == key) text += " " + name + "=" + Quoted(value);
  }
  return text + ">";
}

// For refusals made where the element's Attributes object is already gone, as in Build after a
// reader has returned. It takes the name from the XML element, so it still works once the device
// has been moved into the network.
std::string Place(const XmlElement& element, std::string_view key, const std::string& parent) {
  return At(element, Describe(element, key, parent));
}

// Relies on emplace leaving an existing entry as it is: a repeated key is refused instead of the
// later value replacing the earlier. The value's type comes from the map, so callers' arguments
// convert to what the map stores.
template <class Map, class Key>
void InsertOnce(Map& map, const Key& key, typename Map::mapped_type value, const Attributes& attributes) {
  if (!map.emplace(key, std::move(value)).second) throw LoadError{attributes.Where() + ": comes twice"};
}

// An <Alias path> of a device: another path that names it, each given once.
void ReadAlias(const XmlElement& child, const std::string& parentPath, std::vector<std::string>& aliases) {
  const Attributes alias(child, Describe(child, "path", parentPath), {"path"});
  const std::string& path = alias.Required("path");
  if (std::find(aliases.begin(), aliases.end(), path) != aliases.end()) throw LoadError{alias.Where() + ": comes twice"};
  aliases.push_back(path);
}

// An element that does not name a channel belongs to the first.
CipChannel ReadChannel(const Attributes& a) {
  return a.Integer("channel", 1, 2, 1) == 2 ? CipChannel::Second : CipChannel::First;
}

// The ranges are those of the fields cast to: 16 bits for class and attribute, 32 for the
// instance.
CipAddress ReadCipAddress(const Attributes& a) {
  return CipAddress{static_cast<uint16_t>(a.RequiredInteger("class", 0, 0xFFFF)),
                    static_cast<uint32_t>(a.RequiredInteger("instance", 0, 0xFFFFFFFF)),
                    static_cast<uint16_t>(a.RequiredInteger("attribute", 0, 0xFFFF))};
}

// The Identity object carries the product name as a SHORT_STRING: a byte a character, in the code page the host
// reads it with, at most 32 of them. A name is counted in those characters, not in the bytes of its UTF-8.
void CheckProductName(const Attributes& a, const std::string& name) {
  const std::u16string text = kpl::Utf16FromUtf8(name);
  for (const char16_t c : text) {
    if (kpl::text::AnsiFromWideChar(c) < 0) {
      a.Fail("productName", "holds a character a device's product name cannot carry (one byte each, Windows-1252)");
    }
  }
  if (text.size() > kMaxProductName) a.Fail("productName", "is longer than 32 characters");
}

// The identity and state attributes that drives, port devices and controllers share.
void ReadDeviceAttributes(const Attributes& a, Device& device) {
  Identity& id = device.identity;
  id.vendorId = static_cast<uint16_t>(a.Integer("vendor", 0, 0xFFFF, id.vendorId));
  id.deviceType = static_cast<uint16_t>(a.Integer("deviceType", 0, 0xFFFF, id.deviceType));
  id.productCode = static_cast<uint16_t>(a.Integer("productCode", 0, 0xFFFF, id.productCode));
  if (const std::string* rev = a.Find("rev"); rev && !ParseRevision(*rev, id.majorRevision, id.minorRevision)) {
    a.Fail("rev", "is not a revision major.minor (each 0-255)");
  }
  id.serialNumber = static_cast<uint32_t>(a.Integer("serial", 0, 0xFFFFFFFF, id.serialNumber));
  id.productName = a.Text("productName");
  CheckProductName(a, id.productName);
  id.templateId = a.Text("template");
  id.family = static_cast<int>(a.Integer("family", 0, kIntMax, id.family));
  id.config = static_cast<int>(a.Integer("config", 0, kIntMax, id.config));
  id.language = static_cast<int>(a.Integer("lang", 0, kIntMax, id.language));
  id.rating = static_cast<int>(a.Integer("rating", 0, kIntMax, id.rating));
  // Set only when written, with no fallback number, so that a device whose file says nothing keeps
  // the field in its initial state.
  if (a.Find("ratingOptions") != nullptr)
    id.ratingOptions = static_cast<int>(a.RequiredInteger("ratingOptions", 0, kIntMax));
  id.customCode = static_cast<int>(a.Integer("customCode", 0, kIntMax, id.customCode));
  device.statusWord = static_cast<uint32_t>(a.Integer("status", 0, 0xFFFFFFFF, 0));
  if (const std::string* list = a.Find("languages")) {
    std::vector<int64_t> languages;
    if (!ParseIntegerList(*list, 0, kIntMax, languages)) a.Fail("languages", "is not a list of language indexes");
    for (const int64_t language : languages) device.languages.push_back(static_cast<int>(language));
    // Sorting first is what lets std::unique, which drops only neighbouring equals, remove every
    // repeat: 3, 1, 3 becomes 1, 3, 3 and then 1, 3.
    std::sort(device.languages.begin(), device.languages.end());
    device.languages.erase(std::unique(device.languages.begin(), device.languages.end()), device.languages.end());
  }
  device.feedbackText = kpl::Utf16FromUtf8(a.Text("feedback"));
}

// Spliced into the allowed names of ports, drives, controllers and nodes. It goes with
// ReadDeviceAttributes: a name read there but missing here is refused as unknown before it can be
// read, and a name added here but not read there would be accepted and have no effect.
#define DEVICE_ATTRIBUTES                                                                                      \
  "vendor", "deviceType", "productCode", "rev", "serial", "productName", "template", "family", "config", "lang", \
      "rating", "ratingOptions", "customCode", "status", "languages", "feedback"

// The device data elements a device holds one of: a second is refused rather than taken over the first.
void RefuseSecondOfOne(const XmlElement& element, const std::string& path) {
  bool enables = false;
  for (const XmlElement& child : element.children) {
    if (child.name != "Enables") continue;
    if (enables) throw LoadError{At(child, path) + ": <Enables> comes twice"};
    enables = true;
  }
}

// A child element that describes device data; false when the element is not one of those.
bool ReadDeviceChild(const XmlElement& child, const std::string& where, Device& device) {
  const std::string& n = child.name;
  if (n == "Param" || n == "VirtualParam") {
    const Attributes a(child, Describe(child, "n", where), {"n", "value"});
    // Both element names have the same form and differ in the table they fill, so a Param and a
    // VirtualParam may carry the same number.
    auto& table = n == "Param" ? device.parameters : device.virtualParameters;
    InsertOnce(table, static_cast<int>(a.RequiredInteger("n", 0, kIntMax)),
               static_cast<int32_t>(a.RequiredInteger("value", kValueMin, kValueMax)), a);
  } else if (n == "Diag") {
    const Attributes a(child, Describe(child, "item", where), {"item", "value"});
    InsertOnce(device.diagnosticItems, static_cast<int>(a.RequiredInteger("item", 0, kIntMax)),
               static_cast<int32_t>(a.RequiredInteger("value", kValueMin, kValueMax)), a);
  } else if (n == "Datalink") {
    const Attributes a(child, Describe(child, "list", where), {"list", "params"});
    std::vector<int64_t> parameters;
    if (!ParseIntegerList(a.Required("params"), 0, kIntMax, parameters)) {
      a.Fail("params", "is not a list of parameter numbers");
    }
    InsertOnce(device.datalinkLists, static_cast<int>(a.RequiredInteger("list", 0, kIntMax)),
               std::vector<int>(parameters.begin(), parameters.end()), a);
  } else if (n == "Enables") {
    const Attributes a(child, Describe(child, "", where), {"configured", "active"});
    device.enables.configured = static_cast<uint8_t>(a.RequiredInteger("configured", 0, 0xFF));
    // Falls back to the mask read on the line before, so the two lines must keep their order:
    // configured 5 without active gives active 5.
    device.enables.active = static_cast<uint8_t>(a.Integer("active", 0, 0xFF, device.enables.configured));
  } else if (n == "Flag") {
    const Attributes a(child, Describe(child, "id", where), {"id", "value"});
    bool value = false;
    if (!ParseBoolean(a.Required("value"), value)) a.Fail("value", "is not 0, 1, true or false");
    InsertOnce(device.flags, static_cast<int>(a.RequiredInteger("id", 0, kIntMax)), value, a);
  } else if (n == "Link") {
    const Attributes a(child, Describe(child, "sink", where), {"sink", "source"});
    InsertOnce(device.linkSources, static_cast<int>(a.RequiredInteger("sink", 1, kIntMax)),
               static_cast<int32_t>(a.RequiredInteger("source", 1, kIntMax)), a);
  } else if (n == "Display") {
    const Attributes a(child, Describe(child, "n", where), {"n", "a", "b", "text"});
    InsertOnce(device.processDisplay, static_cast<int>(a.RequiredInteger("n", 0, kIntMax)),
               ProcessDisplayValue{static_cast<int32_t>(a.RequiredInteger("a", kValueMin, kValueMax)),
                                   static_cast<int32_t>(a.RequiredInteger("b", kValueMin, kValueMax)),
                                   kpl::Utf16FromUtf8(a.Text("text"))},
               a);
  } else if (n == "Text") {
    const Attributes a(child, Describe(child, "id", where), {"id", "value"});
    InsertOnce(device.texts, static_cast<int>(a.RequiredInteger("id", 0, kIntMax)),
               kpl::Utf16FromUtf8(a.Required("value")), a);
  } else if (n == "Attr") {
    const Attributes a(child, Describe(child, "id", where), {"id", "value"});
    const int id = static_cast<int>(a.RequiredInteger("id", 0, kIntMax));
    // Looks for an earlier Lacks of the same id, while the Lacks branch looks for an earlier Attr,
    // so the contradiction is caught in either file order. A second Attr of the id is left to
    // InsertOnce.
    if (device.lackedAttributes.count(id) != 0) a.Fail("id", "is given twice (a device either reports an attribute or lacks it)");
    InsertOnce(device.attributes, id, static_cast<int32_t>(a.RequiredInteger("value", kValueMin, kValueMax)), a);
  } else if (n == "Lacks") {
    const Attributes a(child, Describe(child, "attr", where), {"attr"});
    const int id = static_cast<int>(a.RequiredInteger("attr", 0, kIntMax));
    // The set insert runs only when no Attr has the id, and its result catches a second Lacks of
    // the same id.
    if (device.attributes.count(id) != 0 || !device.lackedAttributes.insert(id).second)
      a.Fail("attr", "is given twice (a device either reports an attribute or lacks it)");
  } else if (n == "Cip") {
    const Attributes a(child, Describe(child, "attribute", where), {"channel", "class", "instance", "attribute", "bytes"});
    const CipAddress address = ReadCipAddress(a);
    // Just this one attribute of instance 0 is refused; others of the class can be given. Stored
    // bytes would be the same for every route, while this answer depends on the route taken.
    if (address.classId == cip_code::kPortClass && address.instance == 0 &&
        address.attribute == cip_code::kEntryPortAttribute) {
      a.Fail("attribute", "is the Port object's entry port, which the node computes from the route");
    }
    InsertOnce(device.Cip(ReadChannel(a)).attributes, address, a.ByteText("bytes", true), a);
  } else if (n == "CipReply") {
    const Attributes a(child, Describe(child, "attribute", where),
                       {"channel", "class", "instance", "attribute", "request", "reply", "status"});
    // The request bytes are part of the key below, so one attribute may have several replies, one
    // for each different request. An empty request is refused because that case belongs to the
    // bytes a Cip element stores.
    Bytes request = a.ByteText("request", true);
    if (request.empty()) a.Fail("request", "is empty (a get without data answers the stored bytes)");
    // Without a status the reply carries 0, and without reply bytes it is empty, so an element can
    // script an error with no data by giving the status alone.
    CipReply reply{static_cast<uint8_t>(a.Integer("status", 0, 0xFF, 0)), a.ByteText("reply", false)};
    InsertOnce(device.Cip(ReadChannel(a)).scriptedReplies, std::make_pair(ReadCipAddress(a), std::move(request)),
               std::move(reply), a);
  } else if (n == "ServiceStatus" || n == "ReplyLimit") {
    // The two elements share the key of class, instance and service and differ in the one
    // attribute holding the value. The allowed names follow the element, so bytes on a
    // ServiceStatus is refused as unknown.
    const bool status = n == "ServiceStatus";
    const Attributes a(child, Describe(child, "class", where), {"class", "instance", "service", status ? "status" : "bytes"});
    // The service stops at 0x7F because in CIP the top bit of the service byte marks a reply.
    const CipServiceKey key{static_cast<uint16_t>(a.RequiredInteger("class", 0, 0xFFFF)),
                            static_cast<uint32_t>(a.RequiredInteger("instance", 0, 0xFFFFFFFF)),
                            static_cast<uint8_t>(a.RequiredInteger("service", 0, 0x7F))};
    if (status) {
      // Starts at 1: the element exists to make a service fail, and status 0 is success in CIP.
      InsertOnce(device.serviceStatuses, key, static_cast<uint8_t>(a.RequiredInteger("status", 1, 0xFF)), a);
    } else {
      InsertOnce(device.replyLimits, key, static_cast<size_t>(a.RequiredInteger("bytes", 0, 0xFFFF)), a);
    }
  } else {
    return false;
  }
  return true;
}

// Absent means false, so a device refuses such hops only when the file says so.
bool ReadRefusesSelfHop(const Attributes& a) {
  bool value = false;
  if (const std::string* text = a.Find("refuseSelfHop"); text && !ParseBoolean(*text, value)) {
    a.Fail("refuseSelfHop", "is not 0, 1, true or false");
  }
  return value;
}

// A device's name, checked for the length the host's names may have.
std::string ReadDeviceName(const Attributes& a, bool required) {
  std::string name = required ? a.Required("name") : a.Text("name");
  if (name.size() > kMaxDeviceName) {
    a.Fail("name", "is longer than " + std::to_string(kMaxDeviceName) + " characters, the most a module's name may hold");
  }
  return name;
}

// An IP address: four decimal numbers 0-255 separated by dots, leading zeros allowed.
bool IsIpAddress(const std::string& address) {
  if (address.find_first_not_of("0123456789.") != std::string::npos) return false;
  int parts = 0;
  size_t at = 0;
  while (true) {
    // Without a further dot, find gives npos and the minimum turns it into the end of the text.
    // After a trailing dot, at equals the size, substr gives an empty part, and the address is
    // refused.
    const size_t end = std::min(address.find('.', at), address.size());
    const std::string part = address.substr(at, end - at);
    // Emptiness and the three-digit limit are tested before std::stoi, which throws on an empty
    // text and on a number too large for int.
    if (part.empty() || part.size() > 3 || std::stoi(part) > 255) return false;
    ++parts;
    if (end == address.size()) break;
    at = end + 1;
  }
  return parts == 4;
}

// A host name: labels of letters, digits and hyphens (neither first nor last), 1-63 each, separated by dots,
// at most 255 characters, not digits and dots alone (that is an IP address or nothing).
bool IsHostName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.find_first_not_of("0123456789.") == std::string::npos) return false;
  size_t at = 0;
  while (true) {
    const size_t end = std::min(name.find('.', at), name.size());
    const std::string label = name.substr(at, end - at);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      // The cast matters: std::isalnum is undefined for negative values, which the bytes of
      // non-ASCII text have where char is signed.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    if (end == name.size()) return true;
    at = end + 1;
  }
}

// An address of numbers (an IP address, a node number) as a device holds it: each number in decimal without
// leading zeros, as it is written ("192.168.1.020" is 192.168.1.20), so that one address has one text, which a
// hop names and which a second device may not take. A host name stays as written.
std::string AddressAsHeld(const std::string& address) {
  if (address.empty() || address.find_first_not_of("0123456789.") != std::string::npos) return address;
  std::string text;
  bool atStart = true;  // of a number
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (c == '.') {
      text.push_back(c);
      atStart = true;
      continue;
    }
    // The last digit of a number is kept even when it is 0, so 000 becomes 0 and not an empty
    // number.
    const bool lastDigit = i + 1 == address.size() || address[i + 1] == '.';
    // Skips zeros until the first digit is kept: in 010 the first 0 goes, then 1 clears atStart
    // and the final 0 stays, giving 10.
    if (atStart && c == '0' && !lastDigit) continue;
    text.push_back(c);
    atStart = false;
  }
  return text;
}

// An Ethernet link address is an IP address or a host name, a node link's a node number. A drive's address on
// an Ethernet network is its IP address alone: the host reaches a drive by the IP address its module holds.
void CheckLinkAddress(const Attributes& a, bool ethernet, const std::string& address, bool hostNameAllowed = true) {
  if (ethernet && !IsIpAddress(address)) {
    // Digits and dots alone cannot be a host name, so such a text gets the message about IP
    // addresses even where host names are allowed.
    if (!hostNameAllowed || address.find_first_not_of("0123456789.") == std::string::npos) {
      a.Fail("address", "is not an IP address (four numbers 0-255)");
    }
    if (!IsHostName(address)) {
      a.Fail("address", "is neither an IP address (four numbers 0-255) nor a host name (letters, digits, hyphens and "
                        "dots, at most 255 characters)");
    }
  }
  // Shared last test: an address for which no port segment text can be made is refused. For node
  // links it is the one check of the number. The port 1 passed in is a filler, since just the
  // emptiness of the result is used.
  if (PortSegmentText(1, ethernet ? LinkKind::Enet : LinkKind::Node, address).empty()) {
    a.Fail("address", ethernet ? "is not an address text of 1-255 characters" : "is not a node number 0-255");
  }
}

// A host name naming the same link address: on Ethernet alone.
std::string ReadHostName(const Attributes& a, bool ethernet) {
  std::string hostName = a.Text("hostName");
  if (hostName.empty()) return hostName;
  if (!ethernet) a.Fail("hostName", "needs an ENET link of at most 255 characters");
  if (!IsHostName(hostName)) {
    a.Fail("hostName", "is not a host name (letters, digits, hyphens and dots, at most 255 characters)");
  }
  return hostName;
}

// <StaticAssembly active> of a drive with an embedded controller, with <Links number out in> children: at
// most 21 parameter numbers per list.
void ReadStaticAssembly(const XmlElement& element, const std::string& where, Device& device) {
  const Attributes a(element, Describe(element, "active", where), {"active"}, Children::Read);
  StaticAssembly& assembly = device.staticAssembly;
  assembly.active = static_cast<int>(a.RequiredInteger("active", 0, kIntMax));
  for (const auto& child : element.children) {
    if (child.name != "Links") UnknownElement(child, a.Path());
    const Attributes links(child, Describe(child, "number", a.Path()), {"number", "out", "in"});
    StaticAssemblyLinks entry;
    // Fills the array from its start; a shorter list leaves the remaining entries at their initial
    // value. The limit is the array's size, while the message spells out 21, so a change of
    // kStaticAssemblyLinks must reach both.
    auto readList = [&](std::string_view name, std::array<int32_t, kStaticAssemblyLinks>& list) {
      std::vector<int64_t> values;
      if (!ParseIntegerList(links.Text(name), 0, kIntMax, values) || values.size() > list.size()) {
        links.Fail(name, "is not a list of at most 21 parameter numbers");
      }
      for (size_t i = 0; i < values.size(); ++i) list[i] = static_cast<int32_t>(values[i]);
    };
    readList("out", entry.outputs);
    readList("in", entry.inputs);
    // Inserted after both lists are filled, because the map takes a copy of the entry. Two Links
    // with one number are refused.
    InsertOnce(assembly.links, static_cast<int>(links.RequiredInteger("number", 0, kIntMax)), entry, links);
  }
}

// The port number goes out through the parameter, because the drive uses it as the key of its port
// map. Ports do not nest: a Port or Alias inside one is not device data and is refused as unknown.
std::unique_ptr<Device> ReadPort(const XmlElement& element, const std::string& where, int& port) {
  const Attributes a(element, Describe(element, "n", where), {"n", "kind", DEVICE_ATTRIBUTES}, Children::Read);
  auto device = std::make_unique<Device>();
  port = static_cast<int>(a.RequiredInteger("n", 1, 14));
  const std::string kind = a.Text("kind", "peripheral");
  if (kind != "peripheral" && kind != "drive") a.Fail("kind", "is neither peripheral nor drive");
  device->kind = kind == "drive" ? DeviceKind::Drive : DeviceKind::Peripheral;
  ReadDeviceAttributes(a, *device);
  RefuseSecondOfOne(element, a.Path());
  for (const auto& child : element.children) {
    if (!ReadDeviceChild(child, a.Path(), *device)) UnknownElement(child, a.Path());
  }
  return device;
}

// A drive under a bridge: the bridge must be a node given before it with a node network, the address a node
// number; without a path of its own the drive is named by the bridge and its node number.
void ReadBridgePlace(const Attributes& a, const Network& network, Device& device) {
  device.bridge = a.Required("bridge");
  if (device.bridge.empty()) a.Fail("bridge", "is empty");
  if (device.networkPort != 0) {
    a.Fail("bridge", "goes with address alone: a drive under a bridge is on no controller network");
  }
  // Asks the network built so far, so the node must stand before its drives in the file.
  if (!network.BridgeNodeNetwork(device.bridge)) {
    a.Fail("bridge", "names no node network bridge given before the drive (a <Node> with a <Link port=\"2\" "
                     "kind=\"NODE\">)");
  }
  if (device.linkAddress.empty()) a.Fail("address", "is missing (a drive under a bridge needs its node number)");
  CheckLinkAddress(a, false, device.linkAddress);
  device.linkAddress = AddressAsHeld(device.linkAddress);
  // Comes after the address is normalised, so the path carries the number in its one form: at
  // bridge B, address 05 gives a path ending in B!5.
  if (device.path.empty()) device.path = std::string(kNodePathPrefix) + device.bridge + "!" + device.linkAddress;
}

// The built-in node adapter (160/228) of a drive under a bridge reports the node its drive is at as the node in
// use (parameter 6), unless the file gives that parameter.
void HoldNodeInUse(Device& drive) {
  constexpr int kBuiltInFamily = 160, kBuiltInNodeAdapter = 228, kNodeInUseParameter = 6;
  int node = 0;
  const std::string& address = drive.linkAddress;
  if (drive.bridge.empty() ||
      std::from_chars(address.data(), address.data() + address.size(), node).ec != std::errc())
    return;
  // Looks at identities, not port numbers, so the adapter is found at whichever port it sits. The
  // emplace below adds the parameter only when missing: a Param 6 of 9 in the file stays 9.
  for (auto& entry : drive.ports) {
    Device& port = *entry.second;
    if (port.identity.family == kBuiltInFamily && port.identity.config == kBuiltInNodeAdapter)
      port.parameters.emplace(kNodeInUseParameter, node);
  }
}

// Settles where the drive sits first, by controller network, by bridge or by path alone, and then
// reads its state and children. The network passed in holds the devices given earlier in the file
// and is only asked, not changed; Build adds the drive.
Device ReadDrive(const XmlElement& element, const Network& network) {
  const Attributes a(element, Describe(element, "name", ""),
                     {"name", "path", "network", "bridge", "address", "hostName", "reachability", DEVICE_ATTRIBUTES},
                     Children::Read);
  Device device;
  device.name = ReadDeviceName(a, false);
  device.path = a.Text("path");
  device.networkPort = static_cast<int>(a.Integer("network", 1, 14, 0));
  device.linkAddress = a.Text("address");
  // The controller must be the first element, so if there is one it is already set by now and its
  // absence is final.
  if (device.networkPort != 0 && !network.ControllerDetails()) {
    a.Fail("network", "names a controller network, but there is no <Controller>");
  }
  // Tests for presence, not content: an empty bridge is refused in ReadBridgePlace instead of
  // being taken for a drive without one.
  if (a.Find("bridge") != nullptr) {
    ReadBridgePlace(a, network, device);
  } else {
    // True when exactly one of the two is given. Network 2 without an address gives true != false
    // and is refused, as is an address alone; both, or neither, pass.
    if ((device.networkPort != 0) != !device.linkAddress.empty()) {
      a.Fail("address", "goes with network or bridge, and only with one of them");
    }
    if (const auto controller = network.ControllerDetails(); controller && device.networkPort != 0) {
      for (const ControllerNetwork& joined : controller->networks) {
        // A drive's address must be an IP address on an Ethernet network, hence the false. When no
        // network of the controller has the port, nothing is checked here and adding the drive is
        // left to fail in Build.
        if (joined.port == device.networkPort) CheckLinkAddress(a, joined.kind == LinkKind::Enet, device.linkAddress, false);
      }
    }
    // Must come before the lookup below, which compares address texts: with leading zeros left in,
    // an address in use would look free.
    device.linkAddress = AddressAsHeld(device.linkAddress);
    // A hop to an address reaches one device: a drive at a bridge's (or the controller's) address would never
    // be reached, and whatever looks for it would find the other.
    if (const auto name = network.ControllerNetworkName(device.networkPort); name && !device.linkAddress.empty())
      if (const auto other = network.DeviceAt(*name, device.linkAddress))
        a.Fail("address", "is the address of " + *other + " on the network " + *name + ": give the drive its own");
  }
  // A drive under a bridge has been given its path by now, and one on a controller network may go
  // without. What remains is a drive on no network, which nothing but a path could name.
  if (device.networkPort == 0 && device.path.empty()) a.Fail("path", "is missing (and no network and address)");
  if (const std::string* hostName = a.Find("hostName"); hostName && !hostName->empty()) {
    if (device.networkPort == 0) a.Fail("hostName", "goes with network and address, at most 255 characters");
    device.hostName = ReadHostName(a, true);
  }
  const std::string reachability = a.Text("reachability", "online");
  if (reachability != "online" && reachability != "unreachable") a.Fail("reachability", "is neither online nor unreachable");
  if (reachability == "unreachable") device.reachability = Reachability::Unreachable;
  ReadDeviceAttributes(a, device);
  RefuseSecondOfOne(element, a.Path());
  // Kept here and not in RefuseSecondOfOne, since a drive is the one device that takes this
  // element.
  bool hasStaticAssembly = false;
  for (const auto& child : element.children) {
    if (child.name == "Alias") {
      ReadAlias(child, a.Path(), device.aliases);
    } else if (child.name == "StaticAssembly") {
      if (hasStaticAssembly) throw LoadError{At(child, a.Path()) + ": <StaticAssembly> comes twice"};
      hasStaticAssembly = true;
      ReadStaticAssembly(child, a.Path(), device);
    } else if (child.name == "Port") {
      int port = 0;
      auto portDevice = ReadPort(child, a.Path(), port);
      // An existing port is left in place and emplace reports false, so a repeated number is
      // refused instead of one port device replacing the other.
      if (!device.ports.emplace(port, std::move(portDevice)).second) {
        throw LoadError{Place(child, "n", a.Path()) + ": port " + std::to_string(port) + " comes twice"};
      }
    } else if (!ReadDeviceChild(child, a.Path(), device)) {
      UnknownElement(child, a.Path());
    }
  }
  // Must follow the loop: ports are found by the identities read there, and a parameter the file
  // gives has to be in place already for it to win.
  HoldNodeInUse(device);
  return device;
}

// Checks the controller by itself; whether its paths and networks fit together is decided when
// Build hands it to SetController.
Controller ReadController(const XmlElement& element) {
  const Attributes a(element, Describe(element, "name", ""),
                     {"name", "driver", "route", "path", "refuseSelfHop", DEVICE_ATTRIBUTES}, Children::Read);
  Controller controller;
  controller.device.kind = DeviceKind::Controller;
  controller.device.name = ReadDeviceName(a, true);
  controller.driver = a.Text("driver", controller.driver);
  // The exclamation mark separates the parts of a path text, as in the paths made for drives under
  // bridges, so a driver name holding one could not be told from what follows it.
  if (controller.driver.empty() || controller.driver.find('!') != std::string::npos) {
    a.Fail("driver", "is empty or holds \"!\"");
  }
  controller.route = a.Text("route");
  if (!controller.route.empty()) {
    Bytes route;
    if (!ParseBytes(controller.route, kMaxAttributeBytes, route)) a.Fail("route", "is not a path text of byte pairs");
    // Routes are matched as text (a network's first hop, the devices' path keys): kept in the one form they
    // are compared in, whatever case or spacing the file wrote.
    controller.route = RouteText(route);
  }
  controller.device.path = a.Text("path");
  controller.device.refusesSelfHop = ReadRefusesSelfHop(a);
  // Either one is enough to reach the controller. The test uses the route after normalising and
  // the path as written.
  if (controller.route.empty() && controller.device.path.empty()) a.Fail("route", "is missing (and no path)");
  ReadDeviceAttributes(a, controller.device);
  RefuseSecondOfOne(element, a.Path());
  for (const auto& child : element.children) {
    if (child.name == "Alias") {
      ReadAlias(child, a.Path(), controller.device.aliases);
    } else if (child.name == "Network") {
      const Attributes n(child, Describe(child, "port", a.Path()), {"port", "kind", "address", "name", "hostName"});
      ControllerNetwork network;
      // A network on port 1 takes the place of the backplane: AttachmentTable adds the implied
      // one, with the controller in slot 0, only when no network has that port.
      network.port = static_cast<int>(n.RequiredInteger("port", 1, 14));
      const std::string& kind = n.Required("kind");
      if (kind != "ENET" && kind != "NODE") n.Fail("kind", "is neither ENET nor NODE");
      network.kind = kind == "ENET" ? LinkKind::Enet : LinkKind::Node;
      network.address = n.Required("address");
      CheckLinkAddress(n, network.kind == LinkKind::Enet, network.address);
      network.address = AddressAsHeld(network.address);
      // May stay empty: NetworkName then makes one from the port, so an unnamed network on port 3
      // is called port3 wherever it is looked up.
      network.name = n.Text("name");
      network.hostName = ReadHostName(n, network.kind == LinkKind::Enet);
      // The networks are a vector in file order, not a map, so a repeated port has to be looked
      // for by hand.
      for (const auto& other : controller.networks) {
        if (other.port == network.port) throw LoadError{n.Where() + ": comes twice"};
      }
      controller.networks.push_back(std::move(network));
    } else if (!ReadDeviceChild(child, a.Path(), controller.device)) {
      UnknownElement(child, a.Path());
    }
  }
  return controller;
}

// A node of the CIP network (bridge, adapter, rack): its links to named networks and its CIP objects.
Device ReadNode(const XmlElement& element, const Network& network) {
  const Attributes a(element, Describe(element, "name", ""), {"name", "path", "refuseSelfHop", DEVICE_ATTRIBUTES},
                     Children::Read);
  Device node;
  node.kind = DeviceKind::Node;
  node.name = ReadDeviceName(a, true);
  node.path = a.Text("path", std::string(kNodePathPrefix) + node.name);
  node.refusesSelfHop = ReadRefusesSelfHop(a);
  ReadDeviceAttributes(a, node);
  RefuseSecondOfOne(element, a.Path());
  for (const auto& child : element.children) {
    // Must be matched before ReadDeviceChild, which has a Link element of its own with sink and
    // source. The other way round, a node's network links would be refused for their attributes.
    if (child.name == "Link") {
      const Attributes l(child, Describe(child, "port", a.Path()), {"port", "network", "kind", "address", "hostName"});
      NetworkLink link;
      link.port = static_cast<int>(l.RequiredInteger("port", 1, 14));
      link.network = l.Required("network");
      if (link.network.empty()) l.Fail("network", "is empty");
      const std::string kind = l.Text("kind", "ENET");
      if (kind != "ENET" && kind != "NODE") l.Fail("kind", "is neither ENET nor NODE");
      // A link of kind NODE on port 2 is what makes the node usable as a bridge: BridgeLink looks
      // for just that pair.
      link.ethernet = kind == "ENET";
      link.address = l.Required("address");
      CheckLinkAddress(l, link.ethernet, link.address);
      link.address = AddressAsHeld(link.address);
      // Uses the normalised address and sees the devices added before this node, which is itself
      // not in the network yet.
      if (const auto other = network.DeviceAt(link.network, link.address))
        l.Fail("address", "is the address of " + *other + " on the network " + link.network +
                              ": give the node its own");
      link.hostName = ReadHostName(l, link.ethernet);
      for (const auto& other : node.links) {
        if (other.port == link.port) throw LoadError{l.Where() + ": comes twice"};
      }
      node.links.push_back(std::move(link));
    } else if (child.name == "Alias") {
      ReadAlias(child, a.Path(), node.aliases);
    } else if (!ReadDeviceChild(child, a.Path(), node)) {
      UnknownElement(child, a.Path());
    }
  }
  return node;
}

// Goes through the children once, in file order, because ReadDrive and ReadNode ask the network
// built so far. Names are kept unique across controller, drives and nodes by one set, driver names
// by another.
std::unique_ptr<Network> Build(const XmlElement& root) {
  if (root.name != "DeviceNetwork") {
    throw LoadError{At(root, "the document element") + " is <" + root.name + ">, not <DeviceNetwork>"};
  }
  const Attributes a(root, "<DeviceNetwork>", {"version"}, Children::Read);
  // Called for its check alone: a missing version, or one other than 1, is refused, and the value
  // is not kept.
  a.RequiredInteger("version", 1, 1);
  auto network = std::make_unique<Network>();
  std::set<std::string> names;
  std::set<std::string> drivers;
  for (size_t i = 0; i < root.children.size(); ++i) {
    const XmlElement& child = root.children[i];
    if (child.name == "Controller") {
      // Catches a late controller and a second one with the same test, since only one element can
      // have index 0.
      if (i != 0) {
        throw LoadError{At(child, "<Controller>") + ": must be the first element of <DeviceNetwork>, and the only one"};
      }
      Controller controller = ReadController(child);
      // The result needs no check: the controller is the first element, so the set is still empty.
      names.insert(controller.device.name);
      if (network->SetController(std::move(controller)) != Status::Ok) {
        throw LoadError{Place(child, "name", "") + ": its paths or networks are not valid"};
      }
    } else if (child.name == "Drive") {
      Device drive = ReadDrive(child, *network);
      // Unnamed drives skip the set, so any number of them may stand in one file.
      if (!drive.name.empty() && !names.insert(drive.name).second) {
        throw LoadError{Place(child, "name", "") + ": the name is taken by another device"};
      }
      // Read before the drive is moved into the network; after the move its bridge text can no
      // longer be relied on to choose the message.
      const bool underBridge = !drive.bridge.empty();
      if (network->AddDevice(std::move(drive)) != Status::Ok) {
        throw LoadError{Place(child, "name", "") +
                        (underBridge ? ": a path names another device, or another device is at its node number on the "
                                       "bridge's node network"
                                     : ": a path names another device, is not valid, or its network is not one of the "
                                       "controller's")};
      }
    } else if (child.name == "Node") {
      Device node = ReadNode(child, *network);
      if (!names.insert(node.name).second) {
        throw LoadError{Place(child, "name", "") + ": the name is taken by another device"};
      }
      // An address in use has already been refused link by link in ReadNode, with the other device
      // named, so this message speaks of paths.
      if (network->AddNode(std::move(node)) != Status::Ok) {
        throw LoadError{Place(child, "name", "") + ": a path names another device or is not valid"};
      }
    } else if (child.name == "Driver") {
      const Attributes d(child, Describe(child, "name", ""), {"name", "network"});
      const std::string& name = d.Required("name");
      // Refuses the separator of path texts, as for the controller's driver.
      if (name.empty() || name.find('!') != std::string::npos) d.Fail("name", "is empty or holds \"!\"");
      if (!drivers.insert(name).second) throw LoadError{d.Where() + ": comes twice"};
      const std::string& attached = d.Required("network");
      if (attached.empty()) d.Fail("network", "is empty");
      // The network name is not looked up, so a driver may stand before the node whose links give
      // that network its members.
      network->SetDriverNetwork(name, attached);
    } else {
      UnknownElement(child, "<DeviceNetwork>");
    }
  }
  return network;
}

// When read is false, error already holds the XML reader's message and is left alone. On success
// it is cleared, so an old text does not outlive a good load. Only LoadError is turned into text;
// other exceptions, such as running out of memory, pass to the caller.
std::unique_ptr<Network> BuildOrFail(bool read, const XmlElement& root, std::string& error) {
  if (!read) return nullptr;
  try {
    auto network = Build(root);
    error.clear();
    return network;
  } catch (const LoadError& failure) {
    error = failure.message;
  }
  return nullptr;
}

}  // namespace

// Returns null with the reason in error when the text is not readable XML or is refused by Build.
std::unique_ptr<Network> LoadNetworkText(std::u16string_view xml, std::string& error) {
  XmlElement root;
  const bool read = ReadXmlText(xml, root, error);
  return BuildOrFail(read, root, error);
}

std::unique_ptr<Network> LoadNetworkFile(std::u16string_view path, std::string& error) {
  XmlElement root;
  const bool read = ReadXmlFile(path, kMaxNetworkFileSize, root, error);
  auto network = BuildOrFail(read, root, error);
  // Puts the file's path before a refusal from Build, which knows just lines and elements. When
  // the reading itself failed, its message is passed on unchanged.
  if (!network && read) error = kpl::Utf8FromUtf16(path) + ": " + error;
  return network;
}

}  // namespace devicesim
