// The device data the server holds: device templates (what a device of one identity looks like) and the
// database catalogue (which identities, revisions and languages have a database), with the look-ups of the
// database manager.
#pragma once
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kpl/base/types.h"

namespace drivedb {

struct ParameterDef {
  LONG number = 0;
  std::u16string name;                         // English
  std::map<LONG, std::u16string> names;        // by language index
  std::u16string units;
  std::u16string description;
  LONG dataType = 1;                           // 0-3, 5 16-bit; 4, 15 32-bit; 6 REAL
  LONG minimum = 0;
  ULONG maximum = 65535;
  LONG defaultValue = 0;
  LONG decimals = 0;
  LONG multiplier = 1;
  LONG access = 0;
  bool unchecked = false;                      // writes are not range checked
  // The device reports its own state in it (an address in use, the enables it runs with): a transfer cannot
  // set it, so a download does not write it and a comparison does not compare it.
  bool state = false;
  // 2, 5, 6, 12, 14, 120: ascending, each once (a vector, as every parameter of a range holds its own copy).
  std::vector<LONG> flags;
  std::map<LONG, std::u16string> bits;         // enum texts of a bit field (flag 12)

  const std::u16string& NameIn(LONG language) const;
  bool HasFlag(LONG flag) const { return std::binary_search(flags.begin(), flags.end(), flag); }
};

// One rating of a rating-coded device: chosen by voltage, special option, duty mode and variant.
struct RatingDef {
  LONG code = 0;
  LONG options = 0;
  std::u16string voltage;
  std::u16string duties;                       // "d1;d2;...;" the duty values of the voltage
  LONG duty = 0;                               // duty-mode index
  LONG variant = 0;                            // 0 or 1
  std::u16string option;                       // special option text ("None", "STO", ...)
  std::u16string text, catalog, description;   // the rating texts
  std::u16string ratingPart1, ratingPart2, ratingPart3, ratingPart4;  // device texts 31, 37, 33 and 36
};

struct GenericDefault {
  std::u16string text;
  LONG value = 0;
  LONG status = 0;  // the status word a read answers (3: the device could not say)
};

// The datalinks of a device: the datalink parameters of each list (10-13 and 20-23 two each on a drive, 50 and
// 51 sixteen each on an adapter), the type class, and where its enables show as parameters.
struct DatalinkDef {
  std::map<LONG, std::vector<LONG>> lists;
  LONG typeClass = 0;
  LONG enableBase = 0;              // configured enables: base (mask with flag 3002) or base + index
  LONG activeEnableParameter = 0;   // the active enables (0 none)

  // Whether a parameter shows the configured enables (the mask, or one datalink's enable), which the device
  // holds as its enables rather than as a parameter.
  bool IsConfiguredEnable(LONG number) const {
    return enableBase != 0 && number >= enableBase && number <= enableBase + 4;
  }
  // An adapter with enables starts with command and status on and no datalink; one without enables has none to
  // switch (it runs command and status always).
  static constexpr LONG kCommandAndStatus = 0x01;
  LONG DefaultEnableMask() const { return enableBase != 0 ? kCommandAndStatus : 0; }
};

// One static assembly: the link parameter of each of its 21 output and 21 input entries.
struct StaticAssemblyDef {
  std::vector<LONG> outputs;
  std::vector<LONG> inputs;
};

// A wizard the server's wizard browser lists for the devices of a template.
struct WizardDef {
  std::u16string assyFile;
  std::u16string className;
  std::u16string description;
  std::u16string operation;
};

struct Template {
  std::string id;
  LONG family = 0;
  bool peripheral = false;                     // also every family 0, 160 and 255 template
  LONG keyKind = 0;                            // field 1 of the keys the server builds
  std::u16string name;
  LONG saNumber = 0;                           // static-assembly number its configuration carries (0 none)
  std::map<LONG, std::u16string> configTexts;  // config code -> text
  std::map<LONG, LONG> attributes;
  std::map<LONG, LONG> flags;
  std::map<LONG, std::u16string> texts;
  std::map<LONG, GenericDefault> generic;
  std::u16string channel[2];                   // default config-object bytes, two to a unit
  std::u16string fnk;                          // default help data, two bytes to a unit
  LONG fnkSize = 0;                            // in bytes
  std::map<LONG, ParameterDef> parameters;
  std::map<LONG, ParameterDef> virtualParameters;
  std::vector<RatingDef> ratings;
  std::u16string dutyNames;                    // "Normal Duty;Heavy Duty;...;"
  std::u16string variantNames;                 // "Std;Ext;"
  DatalinkDef datalinks;
  std::map<LONG, StaticAssemblyDef> staticAssemblies;  // by SA number
  std::map<LONG, LONG> diagnosticItems;        // item -> value an instance reports offline
  bool diagrams = false;                       // the device has diagrams (the diagram wrapper shows them)
  std::vector<WizardDef> wizards;              // in the order the browser lists them
  // The notification type a change of a normal-table parameter is reported with, where it is not the
  // ordinary 1: (config code, -1 for every config of the template; parameter) -> 1 or 21.
  std::map<std::pair<LONG, LONG>, LONG> notificationTypes;
  // Normal-table parameters that hold the device's own state under one config code only, where the same number is
  // configuration under the template's other codes: config code -> parameters.
  std::map<LONG, std::set<LONG>> stateParametersByConfig;

  // Device attribute 506: 3 when the device has both data channels (a second, virtual parameter table), else 1.
  LONG DataChannels() const;
  // 1 or 21: how the notifier reports a change of the parameter (the virtual table always with 21).
  LONG NotificationType(LONG config, bool virtualTable, LONG parameter) const;
  // Whether a device of this template with `config` reports its own state in the parameter (its definition's
  // state flag, or the config's own state parameters): such a value is no part of its configuration.
  bool IsStateParameter(LONG config, bool virtualTable, LONG parameter) const;
  const RatingDef* FindRating(LONG code) const;
};

struct DatabaseEntry {
  const Template* templ = nullptr;
  LONG brand = 1;
  LONG family = 0;
  LONG config = 0;
  LONG customCode = 0;
  LONG major = 0;
  LONG minor = 0;
  LONG language = 0;
  std::vector<LONG> hostFamilies;              // empty = any host
  LONG hostRevisionMin = -1;                   // major x 1000 + minor; -1 = open
  LONG hostRevisionMax = -1;
  std::vector<LONG> ratings;                   // the first is the default

  bool IsPeripheral() const;
  bool SuitsHost(LONG hostFamily, LONG hostMajor, LONG hostMinor) const;
};

// The identity the catalogue is asked about.
struct DeviceCodes {
  LONG brand = 0, language = 0, family = 0, config = 0, customCode = 0, major = 0, minor = 0;
};

struct HostCodes {
  LONG family = 0, major = 0, minor = 0;
};

class Catalogue {
 public:
  LONG firstSI = 1001;
  LONG locale = 1033;
  // Where the database files are materialised (a Windows path).
  std::u16string dbRoot = u"C:\\ProgramData\\DriveDB\\Databases";
  bool serverGiven = false;  // a <Server> element set the values above

  // Shared and never changed once loaded: copies of the catalogue (a server reset, the parsed data kept for
  // the next load) share them instead of copying every parameter table.
  std::map<std::string, std::shared_ptr<const Template>> templates;
  // A deque: instances keep pointers to their entries while databases made from a drive are added.
  std::deque<DatabaseEntry> databases;

  const Template* FindTemplate(const std::string& id) const;
  // The entry of exactly that identity and revision; with a host, only entries that suit it (a peripheral's).
  const DatabaseEntry* Find(const DeviceCodes& codes, const std::optional<HostCodes>& host = std::nullopt) const;
  // Languages with a database for the identity and revision (ascending).
  std::vector<LONG> Languages(const DeviceCodes& codes) const;

  // The lists of the database manager (texts in the list layout).
  std::u16string RevisionList(LONG brand, LONG language, LONG family, std::optional<LONG> config,
                              const std::optional<HostCodes>& host = std::nullopt) const;
  std::u16string ConfigCodeList(LONG brand, LONG language, LONG family, LONG customCode, LONG major,
                                LONG minor) const;
  std::u16string RatingCodeList(const DeviceCodes& codes) const;
  // The key of the first family-255 database's device (the default pick of the device chooser).
  const DatabaseEntry* FirstConverter() const;

  // Moves everything of `other` in. False (and nothing moved) when a template id is already known.
  bool Merge(Catalogue&& other, std::string& error);
  // A copy with its own database entries (the server adds to them) that shares the templates.
  Catalogue Copy() const;
};

bool IsPeripheralFamily(LONG family);
// The file of a database below the database root:
// "B_<brand>\L_<language>\F_<family>0000\FW<major %03d><minor %03d><config %04X>.ddb" (codes "%04X").
std::u16string DatabaseFileName(const DatabaseEntry& entry);

}  // namespace drivedb
