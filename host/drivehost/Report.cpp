#include "DriveHost.h"

namespace host::drivehost {

const Deliverable kDeliverables[5] = {{"Olbrecht", "services", KPL_BUILDS_OLBRECHT != 0},
                                      {"Quenmoor", "module definition", KPL_BUILDS_QUENMOOR != 0},
                                      {"Tarnwick", "drive page", KPL_BUILDS_TARNWICK != 0},
                                      {"Yardle", "port configuration page", KPL_BUILDS_YARDLE != 0},
                                      {"Miskell", "safety information", KPL_BUILDS_MISKELL != 0}};

bool IsBuilt(const std::string& title) {
  for (const Deliverable& deliverable : kDeliverables)
    if (title == deliverable.title) return deliverable.built;
  return false;
}

void Report::AddStep(const std::string& line) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (byte < 0x20 || byte == 0x7f) shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    else shown += c;
  }
  m_steps.push_back(std::move(shown));
}

void Report::Failed(const std::string& name, const std::string& text, HRESULT hr) {
  AddStep("[failed] " + name + ": " + text + " (" + HrText(hr) + ")");
  if (m_code == kSuccess) m_code = kStepFailed;
}

void Report::Leak(const std::string& text) {
  AddStep("[leak] " + text);
  if (m_code == kSuccess || m_code == kStepFailed) m_code = kLeak;
}

void Report::TimeOut(const std::string& name, const std::string& text) {
  AddStep("[time-out] " + name + ": " + text);
  if (m_code == kSuccess || m_code == kStepFailed) m_code = kTimeOut;
}

void Report::Usage(const std::string& text) {
  AddStep("[usage] " + text);
  m_code = kUsage;
}

std::string Report::Text(const std::vector<std::u16string>& output) const {
  std::string out = "== Steps\n";
  for (const std::string& step : m_steps) out += step + "\n";
  out += "== Output window\n";
  for (const std::u16string& line : output) out += Utf8(line) + "\n";
  out += "== Dialogs\n";
  for (const std::string& line : m_dialogs) out += line + "\n";
  out += "== Module\n";
  for (const std::string& line : m_module) out += line + "\n";
  out += "== Result\n";
  static const char* const names[] = {"success", "usage", "a step failed", "time-out", "leak or unbalanced registration"};
  std::string warnings;
  if (m_warnings != 0) warnings = ", with " + std::to_string(m_warnings) + " warning(s) above";
  const std::string name = Code() == kDifferencesLeft && m_code == kSuccess ? "differences found" : names[m_code];
  out += name + warnings + " (exit " + std::to_string(Code()) + ")\n";
  return out;
}

}  // namespace host::drivehost
