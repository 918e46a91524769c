// One schema instance: a device of one identity made from a database, with its place in a tree and the values
// it holds (template values overridden by writes).
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>

#include "core/Catalogue.h"

namespace drivedb {

enum class Origin { Codes, Key, Online, File };

struct Identity {
  LONG brand = 0, language = 0, family = 0, config = 0, customCode = 0, major = 0, minor = 0;
  LONG ratingCode = 0, ratingOptions = 0;

  DeviceCodes Codes() const { return {brand, language, family, config, customCode, major, minor}; }
};

// The configuration store: config-object bytes and single-message streams per channel, two bytes to a unit,
// and the static-assembly number the configuration carries (0 none).
struct ConfigStore {
  std::u16string channel[2];
  std::u16string stream[2];
  LONG saNumber = 0;
};

struct ProcessDisplayEntry {
  LONG a = 0, b = 0;
  std::u16string text;
};

struct SchemaInstance {
  LONG number = 0;
  Origin origin = Origin::Codes;
  Identity identity;
  const DatabaseEntry* database = nullptr;
  LONG hostContext = 0;            // the host a V2 creation chose the database for (not an attachment)
  std::u16string sourceKey;        // the key it was made from (Origin::Key)

  LONG parent = 0;                 // host SI when attached
  LONG port = -1;                  // port under the parent when attached
  bool detachedMark = false;       // generic data 1045
  std::array<LONG, 15> ports{};    // a host's devices at ports 1-14 (0 empty; [0] unused)

  std::optional<std::u16string> paths[3];  // kinds 1 and 2
  LONG shared = 0;                 // attribute 101
  // The simulated device the instance is bound to (its primary path, "<drive path>#<port>" for a port device);
  // empty while offline. Online instances are bound from their creation; offline hosts by Connect.
  std::string binding;
  std::optional<LONG> pendingLanguage;        // generic data 1054: the language of the next RefreshNodeData

  std::map<LONG, std::u16string> texts;       // written texts (14)
  std::map<LONG, GenericDefault> generic;     // written generic data, by the id that reads it back
  ConfigStore config;
  LONG activeSA = 0;
  std::map<LONG, LONG> parameters;            // written values of the normal table
  std::map<LONG, LONG> virtualParameters;     // of the virtual table
  std::map<LONG, LONG> linkSources;
  LONG enableMask = 0;                        // configured enables: 0x01 command/reference, 0x02-0x10 A-D
  std::map<LONG, LONG> datalinkWidths;        // the count written with a list, answered back as its width
  std::map<LONG, std::array<LONG, 21>> saOutputs, saInputs;  // static-assembly link values by SA number
  std::u16string fnk;
  LONG fnkSize = 0;
  std::map<LONG, ProcessDisplayEntry> processDisplay;

  const Template& Templ() const { return *database->templ; }
  bool IsPeripheral() const { return database->IsPeripheral(); }
};

}  // namespace drivedb
