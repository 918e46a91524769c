/*
 * Collects what a command did and writes it as one text with a result line and exit code. Steps
 * are escaped when they are added, dialog and module lines when Text puts the sections together.
 * The failure methods also move m_code, and the order of their calls matters: the first time-out
 * or leak holds against later ones, while a usage error replaces whatever was there.
 */
#include "DriveHost.h"

namespace host::drivehost {

const Deliverable kDeliverables[5] = {{"Olbrecht", "services", KPL_BUILDS_OLBRECHT != 0},
                                      {"Quenmoor", "module definition", KPL_BUILDS_QUENMOOR != 0},
                                      {"Tarnwick", "drive page", KPL_BUILDS_TARNWICK != 0},
                                      {"Yardle", "port configuration page", KPL_BUILDS_YARDLE != 0},
                                      {"Miskell", "safety information", KPL_BUILDS_MISKELL != 0}};

// The title must match exactly, case included; an unknown one counts as not built.
bool IsBuilt(const std::string& title) {
  for (const Deliverable& deliverable : kDeliverables)
    if (title == deliverable.title) return deliverable.built;
  return false;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// High half first: 0xE9 becomes \xe9.
std::string HexEscape(unsigned char byte) { return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15]; }

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, nothing past U+10FFFF),
// 0 when there is none there.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 to E0 9F would be overlong, as the value fits two bytes.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 and above would encode the surrogates from U+D800.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 would already be U+110000.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below
  // inside the text.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// A line as the report shows it: UTF-8 text, any byte of no character (a file name that is not UTF-8) written as
// "\xNN"; with `controls`, control characters too ("\n", "\r", "\t", "\xNN"), so that one step is one line.
std::string Shown(std::string_view line, bool controls) {
  std::string shown;
  for (size_t at = 0; at < line.size();) {
    const size_t length = Utf8SequenceAt(line, at);
    const auto byte = static_cast<unsigned char>(line[at]);
    if (length == 0) {
      shown += HexEscape(byte);
      // Only one byte is passed over, so a good character after a bad lead survives: C3 41 is
      // shown as \xc3A.
      ++at;
      continue;
    }
    if (controls && length == 1 && (byte < 0x20 || byte == 0x7f)) {
      shown += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : byte == '\t' ? "\\t" : HexEscape(byte);
    } else {
      shown.append(line.substr(at, length));
    }
    at += length;
  }
  return shown;
}

}  // namespace

void Report::AddStep(const std::string& line) { m_steps.push_back(Shown(line, true)); }

void Report::Failed(const std::string& name, const std::string& text, HRESULT hr) {
  AddStep("[failed] " + name + ": " + text + " (" + HrText(hr) + ")");
  // A plain failure is the weakest code and does not replace a leak, a time-out or a usage error.
  if (m_code == kSuccess) m_code = kStepFailed;
}

void Report::Leak(const std::string& text) {
  AddStep("[leak] " + text);
  // A leak outranks a failed step but leaves a time-out or usage error in place.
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
  // Line breaks are kept here, so a dialog's text may span several lines, unlike a step.
  for (const std::string& line : m_dialogs) out += Shown(line, false) + "\n";
  out += "== Module\n";
  for (const std::string& line : m_module) out += Shown(line, false) + "\n";
  out += "== Result\n";
  // Indexed by m_code, so the order must follow the values of the codes.
  static const char* const names[] = {"success", "usage", "a step failed", "time-out", "leak or unbalanced registration"};
  std::string warnings;
  if (m_warnings != 0) warnings = ", with " + std::to_string(m_warnings) + " warning(s) above";
  // Differences are named only when nothing failed; otherwise the name of m_code stands.
  const std::string name = Code() == kDifferencesLeft && m_code == kSuccess ? "differences found" : names[m_code];
  out += name + warnings + " (exit " + std::to_string(Code()) + ")\n";
  return out;
}

}  // namespace host::drivehost
