// The state of one module (main, child or generic) in one layer. Every module exists twice: the working layer,
// which the host interfaces read and write, and the committed layer, which the project file stores. A commit
// copies working to committed, a revert the other way; the module is dirty while they differ.
#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kpl/com.h"

namespace host {

// A stored extended property: the VARIANT as written, and the attributes the project file gave its element
// beyond those the host writes itself (Name, VT, Enc), kept as read so that a save does not drop them.
struct PropertyValue {
  CComVariant value;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  bool operator==(const PropertyValue& other) const {
    return kpl::com::VariantsEqual(value, other.value) && attributes == other.attributes;
  }
};
using PropertyStore = std::map<std::u16string, PropertyValue>;

struct ScriptMessage {
  LONG kind = 0;  // HostScriptMessageKind
  BYTE service = 0;
  std::vector<BYTE> path;
  std::vector<BYTE> data;
  LONG delayMs = 0;
  LONG signatureIndex = 0;
  bool operator==(const ScriptMessage&) const = default;
};

struct ScriptData {
  LONG kind = 8;
  std::vector<ScriptMessage> messages;
  bool operator==(const ScriptData&) const = default;
};

struct SignatureData {
  LONG bits = 0;
  std::vector<BYTE> bytes;
  bool operator==(const SignatureData&) const = default;
};

struct ConfigScriptData {
  std::map<LONG, ScriptData> scripts;
  std::map<LONG, SignatureData> signatures;
  bool operator==(const ConfigScriptData&) const = default;
};

struct TypeDefinitionState {
  LONG configId = 0;
  LONG major = 0;
  std::vector<LONG> choices;  // one per catalogue field
  bool operator==(const TypeDefinitionState&) const = default;
};

struct ConnectionSettings {
  LONG index = 0;
  std::u16string name;
  LONG rpi = 20000;
  bool unicast = false;
  LONG inputSize = 0;
  LONG outputSize = 0;
  std::u16string inputType;   // data type names
  std::u16string outputType;
  bool operator==(const ConnectionSettings&) const = default;
};

struct AdcSettings {
  bool mode = false;
  bool enabled = false;
  bool shutdownParentOnFault = false;
  bool operator==(const AdcSettings&) const = default;
};

struct SafetyKeyData {
  bool set = false;
  std::array<LONG, 7> values{};  // vendor, device type, product code, major byte, minor, format, port
  bool operator==(const SafetyKeyData&) const = default;
};

struct CipKeyData {
  LONG vendorId = 0;
  LONG productType = 0;
  LONG productCode = 0;
  LONG major = 0;
  LONG minor = 0;
  std::u16string productName;
  bool operator==(const CipKeyData&) const = default;
};

struct ModuleLayer {
  // Identity and settings.
  std::u16string name;
  std::u16string description;
  std::u16string address;  // upstream port address text
  std::u16string catalogNumber;
  LONG vendorId = 1;
  LONG productType = 0;
  LONG productCode = 0;
  LONG minor = 0;
  LONG keying = 0;
  LONG keyingClass = 0;
  bool inhibit = false;
  bool critical = false;
  bool unicastUnavailable = false;
  bool safetyEnabled = false;
  TypeDefinitionState typeDefinition;
  std::vector<ConnectionSettings> connections;
  std::vector<BYTE> configTag;  // empty: the module has no configuration tag
  AdcSettings adc;
  SafetyKeyData safetyKey;
  CipKeyData cipKey;
  PropertyStore publicProperties;
  PropertyStore privateProperties;
  ConfigScriptData script;
  std::vector<LONG> children;  // UIds of the attached children, in attach order
  bool operator==(const ModuleLayer&) const = default;
};

// The controller's content: its user tags (the Tags element, verbatim) and the data types imported by tags.
struct ControllerLayer {
  std::u16string tagsXml = u"<Tags/>";
  std::map<std::u16string, std::u16string> dataTypes;  // name -> DataType element
  bool operator==(const ControllerLayer&) const = default;
};

}  // namespace host
