// What a project file stores of each module, by meaning rather than by its bytes, for the tests that check what a
// step changed: the facts of a module (a drive by its name, a drive's child by "drive/port") and the facts that
// differ between two projects.
#pragma once
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace host::testing {

// What a project module stores, by meaning: per module (a drive by its name, a drive's child by "drive/port") its
// UId, name, address, identity and keying, the name and description of each port it stores, and each parameter its
// configuration scripts set ("script S parameter N"); the scripts' signatures are left out.
inline std::map<std::string, std::string> StoredFacts(const std::string& xml) {
  std::map<std::string, std::string> facts;
  std::map<std::string, std::string> names;  // UId -> name
  auto attribute = [](const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
  };
  for (size_t at = xml.find("<Module "); at != std::string::npos;) {
    const size_t next = xml.find("<Module ", at + 1);
    const std::string segment = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::string tag = segment.substr(0, segment.find('>'));
    names[attribute(tag, "UId")] = attribute(tag, "Name");
    const std::string parent = names.count(attribute(tag, "ParentUId")) ? names[attribute(tag, "ParentUId")] : "";
    const std::string module =
        attribute(tag, "Kind") == "Child" ? parent + "/" + attribute(tag, "Name") : attribute(tag, "Name");
    for (const char* name : {"UId", "Address", "ProductCode", "Major", "Minor", "KeyingID"})
      facts[module + "|" + name] = attribute(tag, name);
    // The name and description the user gave the device at a port ("<Port3Name>Pump</Port3Name>").
    for (size_t text = segment.find("<Port"); text != std::string::npos; text = segment.find("<Port", text + 1)) {
      const size_t close = segment.find('>', text);
      if (close == std::string::npos) break;
      const std::string element = segment.substr(text + 1, close - text - 1);
      size_t digits = 4;
      while (digits < element.size() && element[digits] >= '0' && element[digits] <= '9') ++digits;
      const std::string kind = element.substr(digits);
      if (digits == 4 || (kind != "Name" && kind != "Description")) continue;
      const size_t end = segment.find("</" + element + ">", close);
      if (end != std::string::npos) facts[module + "|" + element] = segment.substr(close + 1, end - close - 1);
    }
    for (size_t script = segment.find("<Script Id=\""); script != std::string::npos;
         script = segment.find("<Script Id=\"", script + 1)) {
      const std::string id = attribute(segment.substr(script, segment.find('>', script) - script), "Id");
      const std::string body = segment.substr(script, segment.find("</Script>", script) - script);
      for (size_t data = body.find(" Data=\"51584350"); data != std::string::npos;
           data = body.find(" Data=\"", data + 1)) {
        const std::string hex = body.substr(data + 7, body.find('"', data + 7) - data - 7);
        std::vector<unsigned> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
        auto word = [&bytes](size_t i) {
          return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<unsigned long>(bytes[i + 3]) << 24;
        };
        if (bytes.size() < 18) continue;
        // "QXCP", the length, "PV", four bytes, the count, then the pairs of parameter and value.
        for (size_t pair = 0, i = 18; pair < word(14) && i + 8 <= bytes.size(); ++pair, i += 8)
          facts[module + "|script " + id + " parameter " + std::to_string(word(i))] = std::to_string(word(i + 4));
      }
    }
    at = next;
  }
  return facts;
}

// The port names a reopened project's model gives, port by port (ports without a device left out), from `show`.
inline std::map<int, std::string> ShownPortNames(const std::string& out) {
  std::map<int, std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("model: port ");
    const size_t name = line.find(", name \"");
    if (at == std::string::npos || name == std::string::npos) continue;
    const size_t from = name + 8;
    names[std::stoi(line.substr(at + 12))] = line.substr(from, line.find('"', from) - from);
  }
  return names;
}

// A project file with its scripts' signatures taken out: a save that rewrites a script signs it anew.
inline std::string WithoutSignatures(std::string text) {
  static const std::string kSignature = "<Signature Id=\"100\" Bits=\"128\" Bytes=\"";
  for (size_t at = text.find(kSignature); at != std::string::npos; at = text.find(kSignature, at + 1)) {
    const size_t from = at + kSignature.size();
    text.erase(from, text.find('"', from) - from);
  }
  return text;
}

// The facts that differ between two sets, "key: before -> after" ("-" for a missing one).
inline std::set<std::string> ChangedFacts(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
  std::set<std::string> changed;
  std::set<std::string> keys;
  for (const auto& [key, value] : before) keys.insert(key);
  for (const auto& [key, value] : after) keys.insert(key);
  for (const std::string& key : keys) {
    const std::string a = before.count(key) ? before.at(key) : "-", b = after.count(key) ? after.at(key) : "-";
    if (a != b) changed.insert(key + ": " + a + " -> " + b);
  }
  return changed;
}

// Where a connection of the project file carries other sizes than its data types take: "" when every connection
// agrees (the sizes are the bytes of the types' atomic members, bit members with a target taking none); a type
// the file does not hold is the host's own, whose sizes are the catalogue's.
inline std::string ConnectionSizesDisagreeing(const std::string& project) {
  auto attribute = [](const std::string& element, const std::string& name) {
    const size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
  };
  auto bytesOf = [&](const std::string& type) -> long {
    const size_t definition = project.find("<DataType Name=\"" + type + "\">");
    if (definition == std::string::npos) return -1;
    const std::string text = project.substr(definition, project.find("</DataType>", definition) - definition);
    long bytes = 0;
    for (size_t member = text.find("<Member "); member != std::string::npos; member = text.find("<Member ", member + 1)) {
      const std::string element = text.substr(member, text.find('>', member) - member);
      if (!attribute(element, "Target").empty()) continue;
      const std::string atomic = attribute(element, "DataType");
      bytes += atomic == "SINT" ? 1 : atomic == "INT" ? 2 : atomic == "DINT" || atomic == "REAL" ? 4 : 1000;
    }
    return bytes;
  };
  std::string disagreeing;
  for (size_t at = project.find("<Connection "); at != std::string::npos; at = project.find("<Connection ", at + 1)) {
    const std::string connection = project.substr(at, project.find('>', at) - at);
    for (const char* direction : {"Input", "Output"}) {
      const long bytes = bytesOf(attribute(connection, std::string(direction) + "Type"));
      if (bytes >= 0 && std::to_string(bytes) != attribute(connection, std::string(direction) + "Size"))
        disagreeing += connection + " (" + direction + " type: " + std::to_string(bytes) + " bytes)\n";
    }
  }
  return disagreeing;
}

}  // namespace host::testing
