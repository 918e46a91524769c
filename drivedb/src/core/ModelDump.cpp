// State inspection for tests: a dump of every instance and the invariants of the trees and stores.
#include <sstream>

#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {

// Gives tests two views of the model's instances without changing them: a list of broken rules and
// a readable snapshot. The check follows tree links from both ends, the parent's port slot and the
// child's own parent and port, so a mismatch on one side shows up and a single bad link can yield
// several messages. An empty list means that no checked rule is broken.
std::vector<std::string> Model::CheckInvariants() const {
  std::vector<std::string> broken;
  std::map<LONG, int> places;
  for (const auto& [number, instance] : instances_) {
    const std::string name = "SI " + std::to_string(number);
    for (LONG port = 1; port <= 14; ++port) {
      const LONG child = instance->ports[port];
      if (child == 0) continue;
      // Counted before the lookup, so a deleted SI held by two ports is also reported as sitting
      // in 2 places.
      ++places[child];
      const SchemaInstance* attached = Find(child);
      if (attached == nullptr)
        broken.push_back(name + " port " + std::to_string(port) + " holds the deleted SI " + std::to_string(child));
      else if (attached->parent != number || attached->port != port)
        broken.push_back(name + " port " + std::to_string(port) + " holds SI " + std::to_string(child) +
                         ", which names another place");
    }
    if (instance->parent > 0) {
      const SchemaInstance* parent = Find(instance->parent);
      // The port range is tested before the port indexes the parent's slots; a port of 0 or 15 is
      // reported instead of read.
      if (parent == nullptr || instance->port < 1 || instance->port > 14 || parent->ports[instance->port] != number)
        broken.push_back(name + " names a place that does not hold it");
    }
    // Sizes are in 2-byte units, so a record is 33 units: 34 units make 68 bytes and are reported,
    // while an empty channel passes.
    for (int channel = 0; channel < 2; ++channel)
      if ((instance->config.channel[channel].size() * 2) % 66 != 0)
        broken.push_back(name + " channel " + std::to_string(channel + 1) + " is not whole 66-byte records");
  }
  for (const auto& [si, count] : places)
    if (count > 1) broken.push_back("SI " + std::to_string(si) + " sits in " + std::to_string(count) + " places");
  return broken;
}

std::string Model::Dump() const {
  std::ostringstream out;
  out << "server locale " << locale << " 1041/1042 " << suppressErrors << " 1043 " << assumeDefault
      << " comparisons " << comparisons << "\n";
  for (const auto& [number, instance] : instances_) {
    const Identity& id = instance->identity;
    out << "SI " << number << " " << instance->Templ().id << " brand " << id.brand << " language " << id.language
        << " family " << id.family << " config " << id.config << " rev " << id.major << "." << id.minor;
    if (id.ratingCode != 0) out << " rating " << id.ratingCode << "/" << id.ratingOptions;
    if (instance->parent > 0) out << " at " << instance->parent << ":" << instance->port;
    if (instance->detachedMark) out << " detached";
    for (LONG port = 1; port <= 14; ++port)
      if (instance->ports[port] > 0) out << " port" << port << "=" << instance->ports[port];
    // A path that is set but empty prints as path1="", an unset one prints nothing.
    for (int kind = 1; kind <= 2; ++kind)
      if (instance->paths[kind]) out << " path" << kind << "=\"" << Utf8(*instance->paths[kind]) << "\"";
    if (instance->origin == Origin::Online) out << " online";
    if (!instance->binding.empty()) out << " bound=\"" << instance->binding << "\"";
    if (instance->shared != 0) out << " shared";
    out << " sa " << instance->activeSA << " ch1 " << instance->config.channel[0].size() * 2 << "B ch2 "
        << instance->config.channel[1].size() * 2 << "B\n";
  }
  return out.str();
}

}  // namespace drivedb
