// The module types the host knows: for each product type its texts, addressing, type definition (fields and
// rows: choice tuple -> config id), revisions, connection layouts and the data types the host builds for its
// tags. Drive types get the drive plug-ins (extension, definition dialog, pages). The types come from the data
// file moduletypes.xml beside the program; connection layouts and data types are rules of the host.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/com.h"

namespace host {

enum class AddressKind { Enet, Node, DrivePort };

// The config ids of the two safety formats.
inline constexpr LONG kSafetyConfigId = 0x1000074;
inline constexpr LONG kSafetyCardConfigId = 0x1000075;
// A module of a safety format is safety enabled unless told otherwise.
inline constexpr bool IsSafetyFormatConfigId(LONG configId) {
  return configId == kSafetyConfigId || configId == kSafetyCardConfigId;
}
// The product codes of the multi-drive adapters.
inline constexpr LONG kMultiDriveProductCodeA = 0x8C00;
inline constexpr LONG kMultiDriveProductCodeB = 0x8500;

inline constexpr CLSID kDriveExtensionClsid = kpl::com::GuidLiteral("{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr CLSID kDriveDefinitionClsid = kpl::com::GuidLiteral("{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}");

struct TypeDefinitionField {
  std::u16string name;
  std::u16string key;
  std::vector<std::u16string> choices;
};

struct TypeDefinitionRow {
  std::vector<LONG> choices;  // one index per field
  LONG configId;
};

struct Revision {
  LONG major;
  LONG highestMinor;
};

// The revisions the host accepts for one product: the majors with their highest minor, and the revision a new
// module starts with.
struct RevisionList {
  std::vector<Revision> majors;
  LONG defaultMajor = 0;
  LONG defaultMinor = 1;
};

// The revisions of other products of a type than the catalogued one (such as the single drives of a multi-drive
// type, whose revisions are the drive's, not the adapter's), with the product codes they are for.
struct ProductRevisionList {
  std::vector<LONG> productCodes;
  RevisionList list;
};

struct ModuleType {
  LONG productType = 0;
  LONG defaultProductCode = 0;
  bool drive = false;
  AddressKind address = AddressKind::Enet;
  std::u16string catalogNumber;
  std::u16string description;
  std::u16string vendorName = u"Brantel";
  LONG vendorId = 1;
  std::u16string series = u"A";
  std::vector<TypeDefinitionField> fields;
  std::vector<TypeDefinitionRow> rows;
  LONG defaultConfigId = 1;
  RevisionList revisions;  // of the catalogued product code, and of every code no other list names
  std::vector<LONG> sharedRevisionCodes;  // more products of the type with the catalogued product's revisions
  std::vector<ProductRevisionList> productRevisions;
  bool configTag = false;  // product types 140, 142, 143
  std::u16string helpFile;  // relative to the module-files folder
  LONG helpId = 0;

  // The revisions the host accepts for a module of the type with `productCode`.
  const RevisionList& RevisionsOf(LONG productCode) const;
  // Every product code a module of the type may have: the catalogued one first, then the others in the order
  // the catalogue names them.
  std::vector<LONG> ProductCodes() const;
};

// One connection of a layout.
struct ConnectionLayout {
  LONG index;
  std::u16string name;
};

struct HostDataType {
  std::u16string name;
  std::u16string xml;  // one DataType element
  LONG size;           // bytes
};

// The folder of the running program: the build puts the libraries and the host's data files there.
std::filesystem::path ProgramFolder();

class Catalogue {
 public:
  static constexpr char kFileName[] = "moduletypes.xml";

  // The catalogue of the data file beside the running program, read once. Empty when that file is missing or
  // malformed; BuiltinError() then says why.
  static const Catalogue& Builtin();
  static const std::string& BuiltinError();
  // A catalogue from the text or the file of a catalogue; nullopt, and the reason in *error, when it is
  // malformed (or the file cannot be read).
  static std::optional<Catalogue> Parse(std::string_view utf8, std::string* error);
  static std::optional<Catalogue> Load(const std::filesystem::path& file, std::string* error);

  const ModuleType* Find(LONG productType) const;
  const std::vector<ModuleType>& Types() const { return m_types; }

  // The connections of a config id.
  static std::vector<ConnectionLayout> Connections(LONG productType, LONG configId);
  // The data type the host builds for the tag of `direction` ('I' or 'O') of connection `index`.
  static HostDataType BuildDataType(LONG productType, LONG configId, LONG index, char direction);
  // The default configuration tag bytes (at least 160, first byte 0x01).
  static std::vector<BYTE> DefaultConfigTag();
  // The row whose choices are `choices`; its config id, or nullopt.
  static std::optional<LONG> ConfigIdOfChoices(const ModuleType& type, const std::vector<LONG>& choices);
  // The choices of the row of `configId`, or nullopt.
  static std::optional<std::vector<LONG>> ChoicesOfConfigId(const ModuleType& type, LONG configId);
  // Why `configId` cannot be the configuration id of a module of `type` ("is not a configuration id of product
  // type T (it has ...)"), or empty: the ids of its rows are, and for a drive the safety card's (a module
  // without a drive model).
  static std::string ConfigIdProblem(const ModuleType& type, LONG configId);
  // Why `productCode` cannot be the product code of a module of `type` ("is not a product code of product type
  // T (it has ...)"), or empty.
  static std::string ProductCodeProblem(const ModuleType& type, LONG productCode);

 private:
  std::vector<ModuleType> m_types;
};

}  // namespace host
