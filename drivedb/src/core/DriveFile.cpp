#include "core/DriveFile.h"

#include <limits>

#include "core/Text.h"
#include "core/XmlTree.h"

namespace drivedb {
namespace {

struct FileError {
  std::string message;
};

const std::string* Attribute(const XmlElement& element, const char* name) {
  for (const auto& attribute : element.attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

void CheckAttributes(const XmlElement& element, const std::string& where, std::initializer_list<const char*> allowed) {
  for (const auto& attribute : element.attributes) {
    bool known = false;
    for (const char* name : allowed) known = known || attribute.first == name;
    if (!known) throw FileError{where + ": unknown attribute \"" + attribute.first + "\""};
  }
}

LONG Number(const XmlElement& element, const std::string& where, const char* name, LONG fallback, int64_t low,
            int64_t high) {
  const std::string* text = Attribute(element, name);
  if (text == nullptr) return fallback;
  const std::optional<int64_t> value = ParseNumber(*text);
  if (!value || *value < low || *value > high)
    throw FileError{where + ": attribute \"" + name + "\": \"" + *text + "\" is not a number in " +
                    std::to_string(low) + ".." + std::to_string(high)};
  return static_cast<LONG>(*value);
}

DriveFileDevice ReadDevice(const XmlElement& element, const std::string& where, LONG port) {
  CheckAttributes(element, where, {"n", "brand", "language", "family", "config", "customCode", "rev", "rating",
                                   "ratingOptions", "userText", "container"});
  DriveFileDevice device;
  device.port = port;
  Identity& id = device.identity;
  id.brand = Number(element, where, "brand", 1, 0, 0xFFFF);
  id.language = Number(element, where, "language", 0, 0, 255);
  if (Attribute(element, "family") == nullptr) throw FileError{where + ": attribute \"family\" is missing"};
  id.family = Number(element, where, "family", 0, 0, 255);
  id.config = Number(element, where, "config", 0, 0, 0xFFFF);
  id.customCode = Number(element, where, "customCode", 0, 0, 0xFFFF);
  id.ratingCode = Number(element, where, "rating", 0, 0, std::numeric_limits<LONG>::max());
  id.ratingOptions = Number(element, where, "ratingOptions", 0, std::numeric_limits<LONG>::min(),
                            std::numeric_limits<LONG>::max());
  const std::string* revision = Attribute(element, "rev");
  const std::vector<std::string> parts = revision != nullptr ? Split(*revision, ".") : std::vector<std::string>{};
  const std::optional<int64_t> major = parts.size() == 2 ? ParseNumber(parts[0]) : std::nullopt;
  const std::optional<int64_t> minor = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
  if (!major || !minor || *major < 0 || *major > 255 || *minor < 0 || *minor > 999)
    throw FileError{where + ": attribute \"rev\" is not a revision major.minor"};
  id.major = static_cast<LONG>(*major);
  id.minor = static_cast<LONG>(*minor);
  if (const std::string* text = Attribute(element, "userText"); text != nullptr) {
    device.userText = Utf16(*text);
    device.hasUserText = true;
  }
  if (const std::string* text = Attribute(element, "container"); text != nullptr) device.container = Utf16(*text);
  for (const XmlElement& child : element.children) {
    const std::string at = where + " <" + child.name + ">";
    if (child.name != "Param") throw FileError{where + ": unknown element <" + child.name + ">"};
    if (!child.children.empty()) throw FileError{at + ": unexpected child element"};
    CheckAttributes(child, at, {"n", "value"});
    if (Attribute(child, "n") == nullptr || Attribute(child, "value") == nullptr)
      throw FileError{at + ": needs \"n\" and \"value\""};
    device.parameters[Number(child, at, "n", 0, 1, 65535)] =
        Number(child, at, "value", 0, std::numeric_limits<LONG>::min(), std::numeric_limits<ULONG>::max());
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
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Other control characters cannot stand in XML 1.0 at all.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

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
  for (const auto& [number, value] : device.parameters)
    out += "    <Param n=\"" + std::to_string(number) + "\" value=\"" + std::to_string(value) + "\"/>\n";
  out += device.port == 0 ? "  </Device>\n" : "  </Port>\n";
}

}  // namespace

bool ParseDriveFile(std::string_view xml, DriveFileData& data, std::string& error) {
  data = DriveFileData{};
  XmlElement root;
  if (!ParseXmlTree(xml, root, error)) return false;
  try {
    if (root.name != "DriveFile") throw FileError{"the root element is <" + root.name + ">, not <DriveFile>"};
    CheckAttributes(root, "<DriveFile>", {"version", "drivePath"});
    const std::string* version = Attribute(root, "version");
    if (version == nullptr || *version != "1") throw FileError{"<DriveFile>: only version 1 is known"};
    if (const std::string* path = Attribute(root, "drivePath"); path != nullptr) data.drivePath = Utf16(*path);
    bool haveDrive = false, ports[15] = {};
    for (const XmlElement& child : root.children) {
      if (child.name == "Device") {
        if (haveDrive) throw FileError{"<DriveFile>: a second <Device>"};
        if (Attribute(child, "n") != nullptr) throw FileError{"<Device>: the drive has no port number"};
        data.devices.insert(data.devices.begin(), ReadDevice(child, "<Device>", 0));
        haveDrive = true;
      } else if (child.name == "Port") {
        const LONG port = Number(child, "<Port>", "n", 0, 1, 14);
        const std::string where = "<Port n=\"" + std::to_string(port) + "\">";
        if (Attribute(child, "n") == nullptr) throw FileError{"<Port>: attribute \"n\" is missing"};
        if (ports[port]) throw FileError{where + ": the port is given twice"};
        ports[port] = true;
        data.devices.push_back(ReadDevice(child, where, port));
      } else {
        throw FileError{"<DriveFile>: unknown element <" + child.name + ">"};
      }
    }
    if (!haveDrive) throw FileError{"<DriveFile>: no <Device>"};
  } catch (const FileError& failure) {
    error = failure.message;
    data = DriveFileData{};
    return false;
  }
  return true;
}

std::string FormatDriveFile(const DriveFileData& data) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DriveFile version=\"1\"";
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
