/*
 * Turns the XML text of a drive file into DriveFileData and writes such data back as text. Reading
 * starts in ParseDriveFile, which has ParseXmlTree build an element tree, walks the root's
 * children and hands each device element to ReadDevice. The reading helpers report bad input by
 * throwing FileError, which ParseDriveFile turns into its error text and an empty result. Writing
 * goes through FormatDriveFile, which has WriteDevice append each device to one string. Both
 * directions take port 0 as the drive itself.
 */
#include "core/DriveFile.h"

#include <algorithm>
#include <limits>

#include "core/Text.h"
#include "core/XmlTree.h"

namespace drivedb {
namespace {

// Thrown to leave nested reading at the first problem; ParseDriveFile catches it, so a helper that
// may throw must be called inside its try block.
struct FileError {
  std::string message;
};

// A place in the file as a refusal names it: the line, then the element's path ("<Device> > <Param n="1">").
std::string At(const XmlElement& element, const std::string& path) {
  return "line " + std::to_string(element.line) + ", " + path;
}

// A value as a refusal quotes it: whole when short, else its first 64 bytes (never cut inside a character).
std::string Shown(const std::string& value) {
  constexpr size_t kMaxShown = 64;
  if (value.size() <= kMaxShown) return value;
  // value[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut moves
  // back: with a three-byte character at bytes 63 to 65, cut goes from 64 to 63 and the whole
  // character is dropped.
  size_t cut = kMaxShown;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return value.substr(0, cut) + "...";
}

// Null means the attribute is absent, which callers tell apart from an empty one. The pointer
// leads into `element` and is good only as long as that lives.
const std::string* Attribute(const XmlElement& element, const char* name) {
  for (const auto& attribute : element.attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

// The readers look attributes up by name, so without this check a misspelt optional one would
// silently take its default.
void CheckAttributes(const XmlElement& element, const std::string& path, std::initializer_list<const char*> allowed) {
  for (const auto& attribute : element.attributes) {
    bool known = false;
    for (const char* name : allowed) known = known || attribute.first == name;
    if (!known) throw FileError{At(element, path) + ": unknown attribute \"" + attribute.first + "\""};
  }
}

LONG Number(const XmlElement& element, const std::string& path, const char* name, LONG fallback, int64_t low,
            int64_t high) {
  const std::string* text = Attribute(element, name);
  // The fallback is not held against low..high, so a caller that requires the attribute has to
  // test for its presence itself.
  if (text == nullptr) return fallback;
  const std::optional<int64_t> value = ParseNumber(*text);
  if (!value || *value < low || *value > high)
    throw FileError{At(element, path) + ": attribute \"" + name + "\": \"" + Shown(*text) + "\" is not a number in " +
                    std::to_string(low) + ".." + std::to_string(high)};
  return static_cast<LONG>(*value);
}

// "major.minor": two decimal numbers and one dot between them, nothing else.
bool ParseRevision(const std::string& text, LONG& major, LONG& minor) {
  const size_t dot = text.find('.');
  // Allowing only digits and dots keeps out signs and spaces. The minor part is a whole number,
  // not a fraction: "3.1" gives minor 1 and "3.10" gives minor 10.
  if (dot == std::string::npos || text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.', dot + 1) != std::string::npos)
    return false;
  const std::optional<int64_t> high = ParseNumber(std::string_view(text).substr(0, dot));
  const std::optional<int64_t> low = ParseNumber(std::string_view(text).substr(dot + 1));
  if (!high || !low || *high < 0 || *high > 255 || *low < 0 || *low > 999) return false;
  major = static_cast<LONG>(*high);
  minor = static_cast<LONG>(*low);
  return true;
}

DriveFileDevice ReadDevice(const XmlElement& element, const std::string& where, LONG port) {
  // "n" is allowed because <Port> elements are read here too; ParseDriveFile refuses it on
  // <Device> before calling.
  CheckAttributes(element, where, {"n", "brand", "language", "family", "config", "customCode", "rev", "rating",
                                   "ratingOptions", "userText", "container"});
  DriveFileDevice device;
  device.port = port;
  Identity& id = device.identity;
  id.brand = Number(element, where, "brand", 1, 0, 0xFFFF);
  id.language = Number(element, where, "language", 0, 0, 255);
  // Family has no usable default, and Number would answer 0 for a missing one, so its absence is
  // refused first.
  if (Attribute(element, "family") == nullptr) throw FileError{At(element, where) + ": attribute \"family\" is missing"};
  id.family = Number(element, where, "family", 0, 0, 255);
  id.config = Number(element, where, "config", 0, 0, 0xFFFF);
  id.customCode = Number(element, where, "customCode", 0, 0, 0xFFFF);
  id.ratingCode = Number(element, where, "rating", 0, 0, std::numeric_limits<LONG>::max());
  id.ratingOptions = Number(element, where, "ratingOptions", 0, std::numeric_limits<LONG>::min(),
                            std::numeric_limits<LONG>::max());
  const std::string* revision = Attribute(element, "rev");
  if (revision == nullptr || !ParseRevision(*revision, id.major, id.minor))
    throw FileError{At(element, where) + ": attribute \"rev\" is not a revision major.minor"};
  // The flag keeps an empty user text apart from none at all; an empty container, which has no
  // flag, reads the same as a missing one.
  if (const std::string* text = Attribute(element, "userText"); text != nullptr) {
    device.userText = Utf16(*text);
    device.hasUserText = true;
  }
  if (const std::string* text = Attribute(element, "container"); text != nullptr) device.container = Utf16(*text);
  for (const XmlElement& child : element.children) {
    if (child.name != "Param") throw FileError{At(child, where) + ": unknown element <" + child.name + ">"};
    const std::string* n = Attribute(child, "n");
    const std::string path = where + " > <Param" + (n != nullptr ? " n=\"" + Shown(*n) + "\"" : std::string()) + ">";
    if (!child.children.empty())
      throw FileError{At(child.children.front(), path) + ": unknown element <" + child.children.front().name + ">"};
    CheckAttributes(child, path, {"n", "value"});
    // Both must be present before Number is called, or its fallback 0 would pass for a written
    // number or value.
    if (n == nullptr || Attribute(child, "value") == nullptr) throw FileError{At(child, path) + ": needs \"n\" and \"value\""};
    const LONG number = Number(child, path, "n", 0, 1, 65535);
    // The range takes the signed and the unsigned spelling of a 32-bit value: "4294967295" and
    // "-1" are both stored as -1.
    const LONG value = Number(child, path, "value", 0, std::numeric_limits<LONG>::min(), std::numeric_limits<ULONG>::max());
    // A parameter written twice has no one value: the file is refused rather than one of them taken.
    if (!device.parameters.emplace(number, value).second)
      throw FileError{At(child, path) + ": parameter " + std::to_string(number) + " is given twice"};
  }
  return device;
}

void Escape(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Written as character references because an XML parser turns a literal tab or line break
      // inside an attribute value into a space.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Other control characters cannot stand in XML 1.0 at all.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

// Identity values are written even when they equal the reader's defaults, so a saved file does not
// change meaning if those defaults do.
void WriteDevice(std::string& out, const DriveFileDevice& device) {
  const Identity& id = device.identity;
  out += device.port == 0 ? "  <Device" : "  <Port n=\"" + std::to_string(device.port) + "\"";
  out += " brand=\"" + std::to_string(id.brand) + "\" language=\"" + std::to_string(id.language) + "\" family=\"" +
         std::to_string(id.family) + "\" config=\"" + std::to_string(id.config) + "\" customCode=\"" +
         std::to_string(id.customCode) + "\" rev=\"" + std::to_string(id.major) + "." + std::to_string(id.minor) +
         "\" rating=\"" + std::to_string(id.ratingCode) + "\" ratingOptions=\"" + std::to_string(id.ratingOptions) +
         "\"";
  if (device.hasUserText) {
    out += " userText=\"";
    Escape(out, Utf8(device.userText));
    out += "\"";
  }
  if (!device.container.empty()) out += " container=\"" + Utf8(device.container) + "\"";
  if (device.parameters.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  // The map iterates by ascending number, so equal parameter values give equal text.
  for (const auto& [number, value] : device.parameters)
    out += "    <Param n=\"" + std::to_string(number) + "\" value=\"" + std::to_string(value) + "\"/>\n";
  out += device.port == 0 ? "  </Device>\n" : "  </Port>\n";
}

}  // namespace

bool ParseDriveFile(std::string_view xml, DriveFileData& data, std::string& error) {
  // Cleared before parsing, so the early return for malformed XML also leaves no old data behind.
  data = DriveFileData{};
  XmlElement root;
  if (!ParseXmlTree(xml, root, error)) return false;
  try {
    if (root.name != "DriveFile")
      throw FileError{At(root, "the root element") + " is <" + root.name + ">, not <DriveFile>"};
    CheckAttributes(root, "<DriveFile>", {"version", "drivePath"});
    const std::string* version = Attribute(root, "version");
    // Compared as text, so "1.0" or "01" is refused as well.
    if (version == nullptr || *version != "1") throw FileError{At(root, "<DriveFile>") + ": only version 1 is known"};
    if (const std::string* path = Attribute(root, "drivePath"); path != nullptr) data.drivePath = Utf16(*path);
    // Indexed directly by port number, 1 to 14; element 0 stays unused.
    bool haveDrive = false, ports[15] = {};
    for (const XmlElement& child : root.children) {
      if (child.name == "Device") {
        if (haveDrive) throw FileError{At(child, "<DriveFile>") + ": a second <Device>"};
        if (Attribute(child, "n") != nullptr) throw FileError{At(child, "<Device>") + ": the drive has no port number"};
        data.devices.insert(data.devices.begin(), ReadDevice(child, "<Device>", 0));
        haveDrive = true;
      } else if (child.name == "Port") {
        // A missing "n" gives 0, which no written value in 1..14 can; the check two lines down
        // refuses it before `ports` is touched.
        const LONG port = Number(child, "<Port>", "n", 0, 1, 14);
        const std::string where = "<Port n=\"" + std::to_string(port) + "\">";
        if (Attribute(child, "n") == nullptr) throw FileError{At(child, "<Port>") + ": attribute \"n\" is missing"};
        if (ports[port]) throw FileError{At(child, where) + ": the port is given twice"};
        ports[port] = true;
        data.devices.push_back(ReadDevice(child, where, port));
      } else {
        throw FileError{At(child, "<DriveFile>") + ": unknown element <" + child.name + ">"};
      }
    }
    if (!haveDrive) throw FileError{At(root, "<DriveFile>") + ": no <Device>"};
    // The drive, then its ports in their order: where the file wrote each changes nothing.
    std::sort(data.devices.begin(), data.devices.end(),
              [](const DriveFileDevice& a, const DriveFileDevice& b) { return a.port < b.port; });
  } catch (const FileError& failure) {
    error = failure.message;
    // Devices read before the failing element are dropped here.
    data = DriveFileData{};
    return false;
  }
  return true;
}

std::string FormatDriveFile(const DriveFileData& data) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DriveFile version=\"1\"";
  // An empty path is left out and reads back as empty.
  if (!data.drivePath.empty()) {
    out += " drivePath=\"";
    Escape(out, Utf8(data.drivePath));
    out += "\"";
  }
  out += ">\n";
  for (const DriveFileDevice& device : data.devices) WriteDevice(out, device);
  out += "</DriveFile>\n";
  return out;
}

}  // namespace drivedb
