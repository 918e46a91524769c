// The requests of a PDML file from Wireshark's CIP dissector as the tshark tests compare them: service, class,
// instance, list counts and attribute ids, each as a decimal number ("" when absent).
#pragma once
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "CipDissector.h"

namespace dissected_requests {

struct DecodedRequest {
  std::string service, classId, instance, getListCount, setListCount;
  std::vector<std::string> attributes;
  bool operator==(const DecodedRequest&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DecodedRequest& d) {
  out << "service " << d.service << " class " << d.classId << " instance " << d.instance << " get count "
      << d.getListCount << " set count " << d.setListCount << " attributes";
  for (const std::string& a : d.attributes) out << " " << a;
  return out;
}

// One entry per packet of the file, in order.
inline std::vector<DecodedRequest> DecodeRequests(const std::filesystem::path& pdml) {
  std::ifstream in(pdml);
  std::vector<DecodedRequest> packets;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      packets.emplace_back();
      continue;
    }
    const std::string name = cip_dissector::Attribute(line, "name");
    if (packets.empty() || name.rfind("cip.", 0) != 0) continue;
    const std::string show = cip_dissector::Attribute(line, "show");
    const std::string number = show.empty() ? show : std::to_string(std::stoull(show, nullptr, 0));
    DecodedRequest& d = packets.back();
    if (name == "cip.sc" && d.service.empty()) d.service = number;
    if (name == "cip.class") d.classId = number;
    if (name == "cip.instance") d.instance = number;
    if (name == "cip.attribute") d.attributes.push_back(number);
    if (name == "cip.getlist.attr_count") d.getListCount = number;
    if (name == "cip.setlist.attr_count") d.setListCount = number;
  }
  return packets;
}

}  // namespace dissected_requests
