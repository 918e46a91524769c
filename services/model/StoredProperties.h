// The module's configuration as the host keeps it: named text properties on a module object (the main module
// object, or a child module object at a port), their names, the numbers they hold and the rule by which a save
// writes one. The project file is outside input, so every number read back is range-checked.
#pragma once
#include <climits>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "host/ModuleData.h"
#include "kpl/afx.h"
#include "kpl/atl.h"
#include "model/CcvInfo.h"

namespace drive_model {

// String resource ids of the stored property names. The names are stored in projects, so they come from the
// plug-in's language-neutral resources and never change with the locale.
enum StoredPropertyId : UINT {
  kPropUsingNAT = 187,
  kPropSafetyCardPort = 188,
  kPropDriveRatingOptions = 1001,
  kPropDriveConfigCode = 1002,
  kPropCommModulePort = 1003,
  kPropCommModuleMajorRev = 1004,
  kPropCommModuleMinorRev = 1005,
  kPropPortDeviceDefinition = 1007,
  kPropPortConfigObject = 1009,
  kPropPortCcv = 1010,
  kPropKPLVersion = 1012,
  kPropTxqVersion = 1013,
  kPropPromptImport = 1014,
  kPropDriveRatingCode = 1015,
  kPropPortName = 1016,
  kPropPortDescription = 1017,
  kPropPortHlpSize = 1019,
  kPropPortHlpDataBlock = 1020,
  kPropPortCcvInfo = 1051,
  kPropPortType = 1052,
};

// Help data is stored as hex digit pairs cut into blocks of at most this many characters.
inline constexpr int kHelpBlockLength = 3500;

// The name of a module-level property.
CString StoredPropertyName(StoredPropertyId id);
// The name of a per-port property ("Port%d..."), or of a help data block ("Port%dHLP_DataBlock%d").
CString PortPropertyName(StoredPropertyId id, int nPort);
CString HelpBlockName(int nPort, int nBlock);

// The range a stored number must lie in, both ends included.
struct StoredRange {
  int nLow;
  int nHigh;
};
inline constexpr StoredRange kStoredBoolean{0, 1};
inline constexpr StoredRange kStoredAnyNumber{INT_MIN, INT_MAX};
inline constexpr StoredRange kStoredCount{0, INT_MAX};

// The one reading of every stored number and boolean: an optional '-' and decimal digits (leading zeros read as
// the host's numbers read them), nothing else, within `range`. Any other text (blanks, a sign '+', hex, an
// exponent, a word, empty, a number out of range) is refused: false, with what is wrong in csProblem
// ("is not a whole number", "is outside 1-14"), and *pnValue untouched. A text read two ways would let a save
// write the module the model made of the other reading.
bool ReadStoredNumber(const CString& csText, StoredRange range, int* pnValue, CString& csProblem);
// The text a number is stored as ("%d").
CString StoredNumberText(int nValue);

// A text read at the first call that reads it and kept: a read that fails (nullopt) gives `fallback` and is tried
// again at the next call, so that one failed read never stands for the rest of the process.
class TextReadOnce {
 public:
  CString Get(const std::function<std::optional<CString>()>& read, const CString& fallback);

 private:
  std::mutex m_guard;
  std::optional<CString> m_text;
};

// The version of this plug-in as "KPLVersion" keeps it: the version resource's "FileVersion" text with every
// '.' made '0' ("4.11.02.0" gives "401100200"); "0000000" when the resource cannot be read. Read once a process
// (the loaded library's version does not change while it is loaded, and every module's load asks for it).
CString PluginVersionText();
// A version text made one run of digits: every '.' becomes '0'.
CString VersionTextAsNumber(CString csVersion);

// The help text cut into its stored blocks: kHelpBlockLength characters each, the last one shorter.
std::vector<CString> CutHelpBlocks(const CString& csHex);

// Whether a help text of blocks holds exactly `nSize` bytes as hex digit pairs (the storage of an odd size
// carries one pad byte).
bool IsHelpTextOfSize(const CString& csHex, int nSize);

// The decoding of stored per-port texts (the project file is outside input; each decoder reads only its text):
// The CCV record of a "Port%dCCV" value: -1 reads as 0; a value v other than 0 gives first-channel Read 1,
// Supported 1, Value v.
CcvInfo CcvFromStoredValue(int nValue);
// The help data of a stored size and its concatenated blocks: false (nothing to load) for the size 0, no
// blocks, or blocks that do not hold exactly the size's bytes as hex digit pairs.
bool DecodeStoredHelp(int nSize, const CString& csHex, const CString& csSizeName, int* pnSize, CString& csBytes);
// A stored definition key made the module's language: parsed, its language replaced, formatted again.
bool KeyInLanguage(const CString& csKey, int nLanguage, CString& csOut);

// One holder's extended properties, obtained by QueryInterface; each call answers the host's own result.
class PropertyHolder {
 public:
  HRESULT Open(IUnknown* pHolder);
  bool IsOpen() const { return m_properties != nullptr; }
  // The stored text (empty unless the result is S_OK or another success).
  HRESULT Get(const CString& csName, CString& csText);
  HRESULT Put(const CString& csName, const CString& csText);
  HRESULT Remove(const CString& csName);
  HRESULT Apply();
  IExtendedProperties* Interface() const { return m_properties; }
  // The help blocks 1, 2, ... up to the first absent one, concatenated; the number found.
  int ReadHelpBlocks(int nPort, CString& csHex);

 private:
  CComPtr<IExtendedProperties> m_properties;
};

// Every property of port `nPort` a holder keeps (definition, configuration object, CCV, name, description, help
// blocks, type), removed; results are not examined.
void RemovePortProperties(PropertyHolder& holder, int nPort);
// The same properties of port `nFrom` stored again under port `nTo` and removed under `nFrom`: what a device
// moved to another port stores, as it stored it. Whole or nothing: every one is written under `nTo` before any
// goes under `nFrom`; false, with `nTo`'s put back as they were and `nFrom`'s untouched, when one cannot be.
bool MovePortProperties(PropertyHolder& holder, int nFrom, int nTo);

// One holder's port properties moved from port `nFrom` to port `nTo`, to be moved back when the device stays.
struct PortPropertiesMoved {
  PropertyHolder holder;
  int nFrom = 0;
  int nTo = 0;
};

}  // namespace drive_model
