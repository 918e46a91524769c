#include "CarriedValues.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace host::drivehost {
namespace {

constexpr size_t kAssemblyLinks = 21;

// Reads little-endian numbers from a bounded span; any read past the end fails the reader for good.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  bool Take(std::string_view tag) {
    if (!ok_ || size_ - at_ < tag.size() || std::string_view(reinterpret_cast<const char*>(data_ + at_), tag.size()) != tag)
      return false;
    at_ += tag.size();
    return true;
  }
  uint32_t Number(size_t bytes) {
    if (!ok_ || size_ - at_ < bytes) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint32_t{data_[at_ + i]} << (8 * i);
    at_ += bytes;
    return value;
  }
  // A counted list of number and value pairs; a count the bytes left cannot hold fails.
  std::map<int32_t, int32_t> Pairs() {
    std::map<int32_t, int32_t> pairs;
    const uint32_t count = Number(4);
    if (!ok_ || count > (size_ - at_) / 8) {
      ok_ = false;
      return pairs;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const auto number = static_cast<int32_t>(Number(4));
      pairs[number] = static_cast<int32_t>(Number(4));
    }
    return pairs;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

void CompareTables(const char* what, bool isVirtual, const std::map<int32_t, int32_t>& before,
                   const std::map<int32_t, int32_t>& after, const DefaultOf& defaultOf, const SignedOf& signedOf,
                   std::vector<std::string>& lines) {
  std::map<int32_t, std::pair<std::optional<int32_t>, std::optional<int32_t>>> both;
  for (const auto& [number, value] : before) both[number].first = value;
  for (const auto& [number, value] : after) both[number].second = value;
  for (const auto& [number, values] : both) {
    const bool isSigned = !signedOf || signedOf(isVirtual, number);
    const auto text = [isSigned](const std::optional<int32_t>& value) {
      if (!value) return std::string("none");
      return isSigned ? std::to_string(*value) : std::to_string(static_cast<uint32_t>(*value));
    };
    if (values.first == values.second) continue;
    // A side that holds none of the parameter runs with its default: the same as a value equal to it.
    const std::optional<int32_t>& held = values.first ? values.first : values.second;
    if ((!values.first || !values.second) && defaultOf && defaultOf(isVirtual, number) == held) continue;
    lines.push_back(std::string(what) + " " + std::to_string(number) + ": " + text(values.first) + " -> " +
                    text(values.second));
  }
}

}  // namespace

std::string HexValue(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

CarriedValues ReadCarriedValues(const std::vector<uint8_t>& bytes) {
  constexpr std::string_view kBlock = "QXCP";
  CarriedValues values;
  const auto found = std::search(bytes.begin(), bytes.end(), kBlock.begin(), kBlock.end());
  if (found == bytes.end()) return values;
  Reader block(&*found, static_cast<size_t>(bytes.end() - found));
  block.Take(kBlock);
  const uint32_t length = block.Number(4);
  const size_t start = static_cast<size_t>(found - bytes.begin()) + kBlock.size() + 4;
  if (!block.ok() || length > bytes.size() - start) return values;
  Reader parts(bytes.data() + start, length);
  if (parts.Take("SA")) {
    values.activeAssembly = static_cast<int32_t>(parts.Number(2));
    const uint32_t numbers = parts.Number(2);
    for (uint32_t i = 0; parts.ok() && i < numbers; ++i) {
      std::vector<int32_t>& links = values.assemblyLinks[static_cast<int32_t>(parts.Number(2))];
      for (size_t link = 0; link < 2 * kAssemblyLinks; ++link) links.push_back(static_cast<int32_t>(parts.Number(4)));
    }
  }
  if (!parts.Take("PV")) return CarriedValues{};
  values.enables = parts.Number(4);
  values.parameters = parts.Pairs();
  values.virtualParameters = parts.Pairs();
  values.datalinkWidths = parts.Pairs();
  if (!parts.ok()) return CarriedValues{};
  values.carried = true;
  return values;
}

CarriedValues ReadCarriedValues(const host::ConfigScriptData& scripts) {
  std::vector<uint8_t> bytes;
  for (const auto& [id, script] : scripts.scripts)
    for (const host::ScriptMessage& message : script.messages)
      if (message.kind == kScriptMessageImmediate) bytes.insert(bytes.end(), message.data.begin(), message.data.end());
  return ReadCarriedValues(bytes);
}

std::vector<std::string> ChangedValues(const CarriedValues& before, const CarriedValues& after,
                                       const DefaultOf& defaultOf, const SignedOf& signedOf) {
  std::vector<std::string> lines;
  if (before.carried != after.carried) {
    // A configuration taken whole is named by the values it brought: each against what the side that carried none
    // ran with, its default. One that brought only those defaults changed no value, and is no line: the device
    // runs as it did (only the bytes that store it are new).
    if (!before.carried) {
      CarriedValues none;
      none.carried = true;
      none.enables = after.enables;
      none.activeAssembly = after.activeAssembly;
      none.assemblyLinks = after.assemblyLinks;
      const std::vector<std::string> values = ChangedValues(none, after, defaultOf, signedOf);
      if (values.empty()) return lines;
      lines.push_back("its configuration taken whole");
      lines.insert(lines.end(), values.begin(), values.end());
      return lines;
    }
    lines.push_back("its configuration no longer carried");
  }
  if (before.enables != after.enables)
    lines.push_back("DL Enables Config: " + HexValue(before.enables) + " -> " + HexValue(after.enables));
  if (before.activeAssembly != after.activeAssembly)
    lines.push_back("active static assembly: " + std::to_string(before.activeAssembly) + " -> " +
                    std::to_string(after.activeAssembly));
  if (before.assemblyLinks != after.assemblyLinks) lines.push_back("static assembly links");
  CompareTables("parameter", false, before.parameters, after.parameters, defaultOf, signedOf, lines);
  CompareTables("virtual parameter", true, before.virtualParameters, after.virtualParameters, defaultOf, signedOf,
                lines);
  // A width is written with its datalink list and has no default: one written on one side only is told.
  CompareTables("datalink width", false, before.datalinkWidths, after.datalinkWidths, {}, {}, lines);
  return lines;
}

}  // namespace host::drivehost
