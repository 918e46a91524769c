// What the port configuration page shows in a window dump drivehost wrote: its address settings, source buttons,
// address translation, message area and which inputs a user can reach. The typed page generator and the pages
// opened with the model's interfaces refused judge a page by it against what a new process reads.
#pragma once
#include <string>

namespace host::testing {

// The line of control `id` in `dump` (the first there), or "".
inline std::string PortPageControl(const std::string& dump, int id) {
  const std::string key = " id=" + std::to_string(id) + " ";
  const size_t at = dump.find(key);
  if (at == std::string::npos) return {};
  const size_t start = dump.rfind('\n', at) + 1;
  return dump.substr(start, dump.find('\n', at) - start);
}

struct PortPageState {
  std::string address, mask, gateway;  // each "?" where the dump lacks it
  std::string checked;                 // the source buttons 7578, 7579, 7580 and NAT 7571: "1000"
  std::string enabled;                 // the same four and the fields 8504, 8506, 8508: "1101011"
  bool messageShown = false;
  std::string message;  // the message area's line

  std::string Settings() const { return address + " / " + mask + " / " + gateway; }
  // What the drive keeps, as a page that reads the model shows it: the settings and which buttons are checked.
  std::string Kept() const { return Settings() + " | " + checked; }
};

// The page as the first dump of it in `dump` shows it (pass the part of the output that holds that dump).
inline PortPageState ReadPortPage(const std::string& dump) {
  PortPageState state;
  auto has = [](const std::string& line, const char* text) { return line.find(text) != std::string::npos; };
  auto address = [&](int id) {
    const std::string line = PortPageControl(dump, id);
    const size_t at = line.find("address=");
    return at == std::string::npos ? std::string("?") : line.substr(at + 8, line.find(' ', at) - at - 8);
  };
  state.address = address(8504);
  state.mask = address(8506);
  state.gateway = address(8508);
  for (int id : {7578, 7579, 7580, 7571}) {
    const std::string line = PortPageControl(dump, id);
    state.checked += has(line, " checked=1") ? '1' : '0';
    state.enabled += !line.empty() && !has(line, " disabled") && !has(line, " hidden") ? '1' : '0';
  }
  for (int id : {8504, 8506, 8508}) {
    const std::string line = PortPageControl(dump, id);
    state.enabled += !line.empty() && !has(line, " disabled") && !has(line, " hidden") ? '1' : '0';
  }
  state.message = PortPageControl(dump, 7576);
  state.messageShown = !state.message.empty() && !has(state.message, " hidden");
  return state;
}

// The dump a page script's `dump` wrote (before the page closed) and the one written when it closed, from the
// output of `page ... --page portconfig`.
inline std::string ScriptedPortPageDump(const std::string& out) {
  const size_t from = out.find("window of the page:");
  const size_t to = out.rfind("page portconfig of ");
  return from == std::string::npos || to == std::string::npos || to < from ? std::string() : out.substr(from, to - from);
}
inline std::string ClosingPortPageDump(const std::string& out) {
  const size_t at = out.rfind("page portconfig of ");
  return at == std::string::npos ? std::string() : out.substr(at);
}

}  // namespace host::testing
