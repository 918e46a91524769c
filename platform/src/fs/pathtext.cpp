#include "fs/pathtext.h"

#include "fs/fold.h"
#include "kpl/base/errors.h"

namespace kpl::fs {
namespace {

constexpr size_t kMaxInputLength = 32767;  // the longest path any Windows call accepts
constexpr size_t kMaxComponentLength = 255;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension ("nul.txt").
bool IsDeviceName(std::u16string_view name) {
  size_t dot = name.find(u'.');
  std::u16string_view base = name.substr(0, dot);
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  static constexpr std::u16string_view kPlain[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (std::u16string_view device : kPlain)
    if (EqualsIgnoringCase(base, device)) return true;
  if (base.size() == 4 && base[3] >= u'1' && base[3] <= u'9' &&
      (EqualsIgnoringCase(base.substr(0, 3), u"COM") || EqualsIgnoringCase(base.substr(0, 3), u"LPT")))
    return true;
  return false;
}

// Checks one name and strips the trailing dots and blanks Windows drops ("file." is "file").
DWORD CheckName(std::u16string_view raw, bool wildcardsAllowed, std::u16string& name) {
  for (char16_t c : raw) {
    if (c < 0x20) return ERROR_INVALID_NAME;
    switch (c) {
      case u'<': case u'>': case u':': case u'"': case u'|':
        return ERROR_INVALID_NAME;
      case u'*': case u'?':
        if (!wildcardsAllowed) return ERROR_INVALID_NAME;
        break;
      default:
        break;
    }
  }
  std::u16string_view kept = raw;
  if (!wildcardsAllowed)
    while (!kept.empty() && (kept.back() == u'.' || kept.back() == u' ')) kept.remove_suffix(1);
  // A name of dots and blanks only would vanish or alias "." / ".."; such names are refused.
  if (kept.empty()) return ERROR_INVALID_NAME;
  if (kept.size() > kMaxComponentLength) return ERROR_FILENAME_EXCED_RANGE;
  if (IsDeviceName(kept)) return ERROR_INVALID_NAME;
  name.assign(kept);
  return 0;
}

}  // namespace

bool HasWildcards(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

std::u16string RenderPath(const PathParts& parts) {
  std::u16string text;
  text += parts.drive;
  text += u":\\";
  for (size_t i = 0; i < parts.components.size(); ++i) {
    if (i > 0) text += u'\\';
    text += parts.components[i];
  }
  if (parts.trailingSeparator && !parts.components.empty()) text += u'\\';
  return text;
}

DWORD ParsePathText(std::u16string_view text, const PathParts& currentDirectory, bool lastMayHoldWildcards,
                    PathParts& out) {
  if (text.empty()) return ERROR_PATH_NOT_FOUND;
  if (text.size() > kMaxInputLength) return ERROR_FILENAME_EXCED_RANGE;
  if (text.find(u'\0') != std::u16string_view::npos) return ERROR_INVALID_NAME;

  PathParts parts;
  std::u16string_view rest;
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    // "\\.\pipe\x", "\\.\COM1", "\\?\C:\x" and the like: other namespaces, not files of a drive.
    if (text.size() >= 3 && (text[2] == u'.' || text[2] == u'?')) return ERROR_INVALID_NAME;
    return ERROR_BAD_NETPATH;  // "\\server\share"
  }
  if (StartsWithIgnoringCase(text, u"\\??\\")) return ERROR_INVALID_NAME;
  if (text.size() >= 2 && text[1] == u':') {
    if (!IsAsciiLetter(text[0])) return ERROR_INVALID_NAME;
    parts.drive = FoldCase(text[0]);
    rest = text.substr(2);
    // "C:name" is relative to the current directory when that is on the same drive, else to its root.
    if ((rest.empty() || !IsSeparator(rest[0])) && parts.drive == currentDirectory.drive)
      parts.components = currentDirectory.components;
  } else {
    parts.drive = currentDirectory.drive;
    rest = text;
    if (!IsSeparator(rest[0])) parts.components = currentDirectory.components;
  }

  // Split into names; find which one is the last real name so that only it may hold wildcards.
  std::vector<std::u16string_view> raw;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) raw.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  bool endsWithSeparator = !rest.empty() && IsSeparator(rest.back());
  for (size_t i = 0; i < raw.size(); ++i) {
    std::u16string_view name = raw[i];
    bool last = (i + 1 == raw.size());
    if (name == u".") continue;
    if (name == u"..") {
      if (parts.components.empty()) return ERROR_ACCESS_DENIED;  // above the drive: outside the root
      parts.components.pop_back();
      continue;
    }
    std::u16string checked;
    DWORD err = CheckName(name, lastMayHoldWildcards && last && !endsWithSeparator, checked);
    if (err != 0) return err;
    parts.components.push_back(std::move(checked));
  }
  parts.trailingSeparator = endsWithSeparator;
  if (RenderPath(parts).size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  out = std::move(parts);
  return 0;
}

}  // namespace kpl::fs
