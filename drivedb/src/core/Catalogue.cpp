/*
 * Answers look-ups from templates owned by id and a deque of database entries that point at them.
 * Look-ups scan the entries front to back, so where several fit, the one nearest the front wins.
 * The language, revision and configuration lists are first gathered in sets or maps, which drops
 * duplicates and gives an ascending order, and only then written out. Merge and Copy leave the
 * template objects where they are in memory, so the pointers held by entries survive both.
 */
#include "core/Catalogue.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "core/Text.h"

namespace drivedb {

// A language without a text of its own gets the English name. The reference points into this
// definition, so it must not outlive it.
const std::u16string& ParameterDef::NameIn(LONG language) const {
  auto it = names.find(language);
  return it != names.end() ? it->second : name;
}

LONG Template::NotificationType(LONG config, bool virtualTable, LONG parameter) const {
  if (virtualTable) return 21;
  // The exact configuration is tried before the -1 entry, so one configuration can override the
  // rest: with (-1, 40) -> 21 and (5, 40) -> 1, configuration 5 answers 1 and configuration 6
  // answers 21.
  for (const LONG key : {config, LONG{-1}})
    if (auto it = notificationTypes.find({key, parameter}); it != notificationTypes.end()) return it->second;
  return 1;
}

bool Template::IsStateParameter(LONG config, bool virtualTable, LONG parameter) const {
  const std::map<LONG, ParameterDef>& table = virtualTable ? virtualParameters : parameters;
  if (const auto def = table.find(parameter); def != table.end() && def->second.state) return true;
  // The sets by configuration hold normal-table numbers; without this return a virtual parameter
  // that shares such a number would be taken for state.
  if (virtualTable) return false;
  const auto own = stateParametersByConfig.find(config);
  return own != stateParametersByConfig.end() && own->second.count(parameter) != 0;
}

LONG Template::DataChannels() const {
  auto it = attributes.find(506);
  return it != attributes.end() ? it->second : 1;
}

const RatingDef* Template::FindRating(LONG code) const {
  for (const RatingDef& rating : ratings)
    if (rating.code == code) return &rating;
  return nullptr;
}

bool IsPeripheralFamily(LONG family) { return family == 0 || family == 160 || family == 255; }

bool DatabaseEntry::IsPeripheral() const {
  return IsPeripheralFamily(family) || (templ != nullptr && templ->peripheral);
}

bool DatabaseEntry::SuitsHost(LONG hostFamily, LONG hostMajor, LONG hostMinor) const {
  if (!hostFamilies.empty() &&
      std::find(hostFamilies.begin(), hostFamilies.end(), hostFamily) == hostFamilies.end())
    return false;
  // Both limits are inclusive. Host revision 4.2 becomes 4 x 1000 + 2 = 4002, which passes a
  // minimum of 4002 and fails a maximum of 4001.
  const LONG revision = hostMajor * 1000 + hostMinor;
  if (hostRevisionMin >= 0 && revision < hostRevisionMin) return false;
  if (hostRevisionMax >= 0 && revision > hostRevisionMax) return false;
  return true;
}

const Template* Catalogue::FindTemplate(const std::string& id) const {
  auto it = templates.find(id);
  return it != templates.end() ? it->second.get() : nullptr;
}

const DatabaseEntry* Catalogue::Find(const DeviceCodes& codes, const std::optional<HostCodes>& host) const {
  for (const DatabaseEntry& entry : databases) {
    if (entry.brand != codes.brand || entry.language != codes.language || entry.family != codes.family ||
        entry.config != codes.config || entry.customCode != codes.customCode || entry.major != codes.major ||
        entry.minor != codes.minor)
      continue;
    // Host limits bind peripherals only; other entries are returned whatever the host. The scan
    // goes on past an unsuitable entry, so one identity can have several entries for different
    // hosts.
    if (host && entry.IsPeripheral() && !entry.SuitsHost(host->family, host->major, host->minor)) continue;
    return &entry;
  }
  return nullptr;
}

std::vector<LONG> Catalogue::Languages(const DeviceCodes& codes) const {
  std::set<LONG> languages;
  for (const DatabaseEntry& entry : databases)
    if (entry.brand == codes.brand && entry.family == codes.family && entry.config == codes.config &&
        entry.customCode == codes.customCode && entry.major == codes.major && entry.minor == codes.minor)
      languages.insert(entry.language);
  return {languages.begin(), languages.end()};
}

std::u16string Catalogue::RevisionList(LONG brand, LONG language, LONG family, std::optional<LONG> config,
                                       const std::optional<HostCodes>& host) const {
  std::set<std::pair<LONG, LONG>> revisions;
  for (const DatabaseEntry& entry : databases) {
    if (entry.brand != brand || entry.language != language || entry.family != family || entry.customCode != 0)
      continue;
    if (config && entry.config != *config) continue;
    if (host && entry.IsPeripheral() && !entry.SuitsHost(host->family, host->major, host->minor)) continue;
    // The set merges a revision found under several configurations and sorts by number, not as
    // text: 1.10 and 1.2 come out as "1;1.2;2;1.10;".
    revisions.emplace(entry.major, entry.minor);
  }
  std::u16string list;
  int n = 0;
  for (const auto& [major, minor] : revisions)
    list += Utf16(std::to_string(++n) + ";" + std::to_string(major) + "." + std::to_string(minor) + ";");
  return list;
}

std::u16string Catalogue::ConfigCodeList(LONG brand, LONG language, LONG family, LONG customCode, LONG major,
                                         LONG minor) const {
  // For families 0 and 255 the revision 0.0 means any revision. Family 160, though also
  // peripheral, is still matched exactly.
  const bool allPeripherals = (family == 0 || family == 255) && major == 0 && minor == 0;
  std::map<LONG, std::u16string> codes;
  for (const DatabaseEntry& entry : databases) {
    if (entry.brand != brand || entry.language != language || entry.family != family ||
        entry.customCode != customCode)
      continue;
    if (!allPeripherals && (entry.major != major || entry.minor != minor)) continue;
    auto text = entry.templ->configTexts.find(entry.config);
    // The first entry with a code supplies its text, and later ones with the same code change
    // nothing. A code without a text shows the template's name.
    codes.emplace(entry.config, text != entry.templ->configTexts.end() ? text->second : entry.templ->name);
  }
  std::u16string list;
  for (const auto& [code, text] : codes) list += Utf16(std::to_string(code)) + u";" + text + u";";
  return list;
}

std::u16string Catalogue::RatingCodeList(const DeviceCodes& codes) const {
  // No host is given, so the first entry of the identity supplies the ratings, kept in its own
  // order with the default first.
  const DatabaseEntry* entry = Find(codes);
  std::u16string list;
  if (entry == nullptr) return list;
  for (LONG rating : entry->ratings) list += Utf16(std::to_string(rating)) + u";";
  return list;
}

const DatabaseEntry* Catalogue::FirstConverter() const {
  for (const DatabaseEntry& entry : databases)
    if (entry.family == 255) return &entry;
  return nullptr;
}

std::u16string DatabaseFileName(const DatabaseEntry& entry) {
  char name[96];
  // The masks and remainders keep each field at its fixed width. Brand 1, language 1033, family
  // 144, revision 4.2 and configuration 26 give "B_0001\L_0409\F_00900000\FW004002001A.ddb".
  snprintf(name, sizeof(name), "B_%04X\\L_%04X\\F_%04X0000\\FW%03d%03d%04X.ddb", entry.brand & 0xFFFF,
           entry.language & 0xFFFF, entry.family & 0xFFFF, entry.major % 1000, entry.minor % 1000,
           entry.config & 0xFFFF);
  return Utf16(name);
}

bool Catalogue::Merge(Catalogue&& other, std::string& error) {
  // All ids are checked before anything moves, so a failure leaves both catalogues as they were.
  for (const auto& [id, templ] : other.templates)
    if (templates.count(id) != 0) {
      error = "template \"" + id + "\" is defined twice";
      return false;
    }
  // Without this test a catalogue that has no server values would overwrite the present ones with
  // its defaults.
  if (other.serverGiven) {
    firstSI = other.firstSI;
    locale = other.locale;
    dbRoot = other.dbRoot;
    serverGiven = true;
  }
  // Templates are owned through pointers, so the entries' template pointers stay valid.
  for (auto& [id, templ] : other.templates) templates[id] = std::move(templ);
  // Appending to a deque does not move its elements, so entry pointers handed out earlier stay
  // valid.
  for (DatabaseEntry& entry : other.databases) databases.push_back(std::move(entry));
  other.templates.clear();
  other.databases.clear();
  return true;
}

Catalogue Catalogue::Copy() const {
  Catalogue copy;
  copy.firstSI = firstSI;
  copy.locale = locale;
  copy.dbRoot = dbRoot;
  copy.serverGiven = serverGiven;
  copy.templates = templates;  // the entries' template pointers stay valid: the templates are shared
  copy.databases = databases;
  return copy;
}

}  // namespace drivedb
