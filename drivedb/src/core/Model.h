// The server's state and rules, without COM: the catalogue, the server-wide values, the schema instances and
// their trees, device attributes, flags and texts, generic data with its configuration store, paths, help
// data and parameters. Callers hold the server lock. Failures are HRESULTs; out values are set on success only.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "core/DriveFile.h"
#include "core/Instance.h"
#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/base/errors.h"

namespace devicesim {
class Network;
}

namespace drivedb {

struct ContainerAssembly;  // core/ConfigContainer.h
struct ContainerValues;    // core/ConfigContainer.h
struct Container;          // core/ConfigContainer.h

class Model {
 public:
  explicit Model(Catalogue catalogue = {});

  const Catalogue& catalogue() const { return catalogue_; }
  // Replaces the catalogue and forgets every instance; numbering restarts at the catalogue's first SI.
  void Reset(Catalogue catalogue);
  // Forgets every instance (the server was lost); numbering goes on.
  void ForgetInstances() {
    instances_.clear();
    onlineTrees_.clear();
    portChanges_.clear();
  }

  // ---- server-wide values
  LONG locale = 1033;
  LONG suppressErrors = 0;   // 1041 written, 1042 read
  LONG assumeDefault = 0;    // 1043
  LONG comparisons = 0;      // 1020: running comparisons

  // ---- instances
  SchemaInstance* Find(LONG si);
  const SchemaInstance* Find(LONG si) const;
  std::vector<const SchemaInstance*> Instances() const;
  // From codes: rating 0 (or not given for a rating-coded database) = the database's default rating.
  HRESULT CreateFromCodes(const DeviceCodes& codes, LONG ratingCode, LONG ratingOptions, LONG hostSi, LONG* si);
  // From a definition key (any case).
  HRESULT CreateFromKey(std::u16string_view key, LONG hostSi, LONG* si);
  // A new tree from a drive file: the drive and its peripherals attached at their ports, their configuration
  // and parameter values. Its storage path (kind 2) is the drive path recorded in the file, else `filePath`.
  // Nothing is left behind when a device has no database or a value does not fit.
  HRESULT LoadTree(const DriveFileData& data, std::u16string_view filePath, LONG* hostSi);
  // The drive file of the tree of `hostSi` (the drive path recorded is its network path when it has one).
  HRESULT TreeData(LONG hostSi, DriveFileData* data) const;
  // Deletes the instance and everything attached below it (generic data 1051).
  HRESULT Delete(LONG si);

  // ---- trees
  HRESULT AddAdapterPort(LONG hostSi, LONG port, LONG si);
  HRESULT RemoveAdapterPort(LONG hostSi, LONG port);
  HRESULT DeleteAdapterPort(LONG hostSi, LONG port);
  HRESULT AdapterPortList(LONG hostSi, std::u16string* list) const;
  HRESULT PortSchemaInstance(LONG hostSi, LONG port, LONG* si) const;

  // ---- port changes the server makes by itself (scripted by tests), reported by the port validation
  // Moves the device at `fromPort` of the host to its empty `toPort`.
  HRESULT MovePortDevice(LONG hostSi, LONG fromPort, LONG toPort);
  // Moves an attached device to an empty port of its host; *xml the move as a single port action.
  HRESULT MoveAttachedDevice(LONG si, LONG toPort, std::u16string* xml);
  // Puts a new instance of the same identity at the port in place of the device there; the old instance stays
  // valid, detached, until its owner deletes it.
  HRESULT ReplacePortDevice(LONG hostSi, LONG port, LONG* newSi);
  // The list of the changes made under the host since it was last asked ("" when none), or the scripted
  // answer; either is answered once.
  HRESULT PortChangeDescription(LONG hostSi, std::u16string* xml);
  std::optional<std::u16string> scriptedPortChanges;
  // Whether the device at the port still suits the host: a peripheral whose database does not list the host's
  // family and revision does not; an empty port and a device that is no peripheral always do. A scripted
  // verdict for (host, port) answers instead.
  HRESULT IsPortValidForHost(LONG hostSi, LONG port, LONG* valid) const;
  std::map<std::pair<LONG, LONG>, LONG> scriptedPortValidity;

  // ---- the port validation of new devices. A device list is XML: "DeviceIdentity" elements with "VendorID",
  // "Language", "FamilyCode" and "ConfigCode" (element names in any case); "" = any device. Answers are in the
  // vocabulary of the port-change list.
  // One record per free port of the host where a listed device has a database that suits the host.
  HRESULT AvailablePorts(LONG hostSi, std::u16string_view deviceList, std::u16string* xml);
  // The places a device at `port` of the host may take: the port itself, then every empty port, each a
  // DisplacedPort record under LocationRestriction whose replacement end is the place.
  HRESULT LocationRestriction(LONG hostSi, LONG port, std::u16string* xml);
  // Moves the device named by a place of such a list (a DisplacedPort record, alone or under a root) from its
  // original port to the place's port. E_INVALIDARG for a text that is not XML, names no move, or names a place
  // the list would not offer (no device at the original port, a taken or unknown replacement port).
  HRESULT ApplyPlaceMove(LONG hostSi, std::u16string_view placeXml);
  // 1 when a listed device may go at the port (-1: at some port).
  HRESULT CanAddDevice(LONG hostSi, LONG port, std::u16string_view deviceList, LONG* canAdd);
  // Adds the first listed device that has a database for the host at `port` (-1: the first free port where one
  // fits); the action's text, "" when nothing was added.
  HRESULT AddDevice(LONG hostSi, LONG port, std::u16string_view deviceList, std::u16string* xml);
  // Deletes the device at the port of the host; the action's text, "" for an empty port.
  HRESULT DeletePortDevice(LONG hostSi, LONG port, std::u16string* xml);
  test::PortValidationScript portValidationScript;
  // ---- identity, attributes, flags, texts
  HRESULT Attribute(LONG si, LONG id, LONG* value) const;
  HRESULT Flag(LONG si, LONG id, LONG* value) const;
  // Whether the device at `port` of the host (port 0: the host itself) has diagrams: 0 for an empty port.
  HRESULT HasDiagrams(LONG hostSi, LONG port, LONG* has) const;
  // The wizards the browser lists for the instance (those of its template).
  HRESULT Wizards(LONG si, std::vector<WizardDef>* wizards) const;
  HRESULT Text(LONG si, LONG id, std::u16string* text) const;
  HRESULT SetText(LONG si, LONG id, std::u16string_view text);
  HRESULT Definition(LONG si, std::u16string* key) const;
  // The key of a device made from the database with its default rating.
  static HRESULT DefaultKey(const DatabaseEntry& entry, std::u16string* key);
  HRESULT SetActiveRating(LONG si, LONG ratingCode, LONG mask, LONG ratingOptions);
  // The identity of a definition key (language and revision decoded); nullopt for an unparsable key.
  static std::optional<Identity> IdentityOfKey(std::u16string_view key);

  // ---- generic data (si 0 = the server)
  HRESULT GetGeneric(LONG si, LONG type, std::u16string* text, LONG* value, LONG* status) const;
  HRESULT SetGeneric(LONG si, LONG type, std::u16string_view text, LONG value, LONG* status);
  // A scripted verdict for the next container write (3012/3014), in place of the computed one.
  std::optional<LONG> scriptedVerdict;

  // ---- paths
  HRESULT GetPath(LONG si, LONG kind, std::u16string* path) const;
  HRESULT SetPath(LONG si, LONG kind, std::u16string_view path);
  // The valid host whose path of `kind` equals `name` (exactly), else 0.
  LONG FindByPath(std::u16string_view name, LONG kind) const;

  // ---- help data
  HRESULT GetHelpData(LONG si, LONG* size, std::u16string* data) const;
  HRESULT SetHelpData(LONG si, LONG size, std::u16string_view data);

  // ---- data tables and process display
  HRESULT TableStatistics(LONG si, LONG table, LONG* first, LONG* last, LONG* count) const;
  HRESULT GetProcessDisplay(LONG si, LONG entry, ProcessDisplayEntry* out) const;
  HRESULT SetProcessDisplay(LONG si, LONG entry, const ProcessDisplayEntry& value);

  // ---- parameters (virtual = the virtual table)
  HRESULT Parameter(LONG si, bool virtualTable, LONG number, const ParameterDef** def) const;
  HRESULT ParameterValue(LONG si, bool virtualTable, LONG number, LONG* value) const;
  HRESULT SetParameterValue(LONG si, bool virtualTable, LONG number, LONG value);
  // `value` kept as the instance's written value of the parameter, unless the parameter reads it without one (its
  // default): a value written back to its default is stored no more, so that a change taken back leaves the
  // stored values, and the configuration texts and files made of them, as they were.
  void KeepWrittenValue(SchemaInstance& instance, bool virtualTable, LONG number, LONG value);
  HRESULT ParameterEngineeringText(LONG si, bool virtualTable, LONG number, std::u16string* text) const;
  HRESULT SetLinkSource(LONG si, LONG sink, LONG source);
  // The parameters of A's main table whose values differ in B (B read the same way), in number order.
  struct ParameterDifference {
    LONG number = 0;
    LONG valueA = 0;
    LONG valueB = 0;
  };
  std::vector<ParameterDifference> ParameterDifferences(LONG siA, LONG siB) const;
  // The text of an export of `si`'s main table: `format` on the first line, then one line per parameter in number
  // order, "number,name,value" (values as the instance holds them, else the defaults).
  HRESULT ExportText(LONG si, std::string_view format, std::string* text) const;
  // The values of those parameters copied from A into B (written through to B's device when B is bound).
  HRESULT CopyParameterDifferences(LONG siA, LONG siB);

  // ---- datalinks (lists 10-13/20-23 two words, 50/51 sixteen; 1 = 5 outputs and 2 = 6 inputs of the active
  // static assembly). `parameterNumbers`: the datalink parameters themselves rather than their values (lists
  // 50/51 always answer the parameter numbers).
  HRESULT GetDatalinks(LONG si, LONG list, bool parameterNumbers, LONG* n1, LONG* n2, std::u16string* text) const;
  HRESULT SetDatalinks(LONG si, LONG list, LONG count, std::u16string_view text);
  HRESULT GetEnables(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) const;
  HRESULT SetEnables(LONG si, LONG a, LONG b, LONG c, LONG d);
  HRESULT SetEnableItem(LONG si, LONG item, LONG value);
  HRESULT DatalinkTypeClass(LONG si, LONG* typeClass) const;
  HRESULT EnableParameter(LONG si, LONG index, LONG* parameter) const;
  HRESULT SaParameter(LONG si, LONG list, LONG index, LONG* parameter) const;

  // ---- static assembly
  HRESULT ActiveSANumber(LONG si, LONG* number) const;
  HRESULT SetActiveSANumber(LONG si, LONG number);

  // ---- rating tables (texts are ';'-terminated lists)
  HRESULT RatingList(LONG si, std::u16string* list) const;
  HRESULT SpecialOptions(LONG si, std::u16string_view voltage, std::u16string* list) const;
  HRESULT DutyModeNames(LONG si, std::u16string* names, std::u16string* variants) const;
  HRESULT HasVariants(LONG si, std::u16string_view voltage, std::u16string_view option, LONG* has) const;
  // selection = duty index x 2 + variant.
  HRESULT RatingFromSelections(LONG si, std::u16string_view voltage, std::u16string_view option, LONG selection,
                               LONG* code, LONG* options) const;
  HRESULT RatingTexts(LONG si, LONG code, std::u16string* text, std::u16string* catalog,
                      std::u16string* description) const;
  HRESULT ActiveSpecialOption(LONG si, std::u16string* voltage, std::u16string* duty, std::u16string* option) const;

  // ---- comparison: 0 when both devices have the same identity codes, configuration store, parameter values
  // and enables, else 1.
  HRESULT Compare(LONG siA, LONG siB, LONG* differs) const;
  // What a compare report shows of A against B, one entry per difference a user can name: each parameter of
  // A's main table by its name in A's language and with its engineering texts, the configured datalink enables
  // as one value (named as A's enable parameter, else "DL Enables Config") in place of the enable parameters.
  struct ReportedDifference {
    std::u16string name;
    std::u16string textA;
    std::u16string textB;
  };
  std::vector<ReportedDifference> ReportedDifferences(LONG siA, LONG siB) const;
  // The two devices' ratings as texts when they differ; false when they are the same or a device is unknown.
  bool RatingDifference(LONG siA, LONG siB, std::u16string* textA, std::u16string* textB) const;

  // ---- the online side: instances bound to the simulated devices of a network (not owned; none = every
  // device unreachable). Reads of a bound instance answer its device's current state for the items a device
  // reports; writes of parameters, datalinks, enables and the user text go to the device at once.
  void AttachNetwork(devicesim::Network* network);
  // No network yet: `source` gives it at the first read of the network (a network attached before that replaces
  // it unasked).
  void AttachNetworkSource(std::function<devicesim::Network*()> source);
  // A kind-3 creation: the online tree of the drive at `path` (host and one instance per port device with a
  // database); the tree made before for that drive when it is still bound (`alreadyExisted` 1, attribute 101).
  HRESULT CreateOnline(std::u16string_view path, LONG* hostSi, LONG* alreadyExisted);
  // Binds an offline host, and its attached devices by port number, to the drive at `path`.
  HRESULT Connect(LONG hostSi, std::u16string_view path, LONG* wasConnected);
  // Unbinds the instance and every device attached below it.
  HRESULT Disconnect(LONG si, LONG* wasBound);
  // A new host (with fresh port instances) mirroring the drive that `hostSi` is bound to, in the language that
  // 1054 set (written into the drive and every device at its ports that offers it first), else the drive's; the
  // old host stays valid.
  HRESULT RefreshNodeData(LONG hostSi, LONG* newHostSi);
  // Parameter mode 1: a bound instance reads its device (and keeps the value); an offline one its own value.
  HRESULT ReadParameterFromDevice(LONG si, bool virtualTable, LONG number, LONG* value);
  // A diagnostic item: the template's value, or with online 1 the bound device's (its template value when the
  // device does not report the item); E_INVALIDARG for an item the template lacks.
  HRESULT DiagnosticItemValue(LONG si, LONG item, LONG online, LONG* value);
  // A plain refresh of a bound instance (a transfer with the refresh mask): every parameter of both tables,
  // the datalink parameters among them, read again from its device. Nothing to do for an offline instance.
  HRESULT RefreshFromDevice(LONG si);
  // A download: the instance's values written into the device at its network path (kind 1, else its binding),
  // then every instance bound to that device refreshed from it. The devices keep no configuration object;
  // `configObject` answers whether the request would have carried one (0x2000 and the device's channel-1
  // support word allowing it). E_FAIL without a network path, DDB_E_COMM when the device does not answer.
  HRESULT Download(LONG si, LONG requestFlags, bool* configObject);

  // Whether the instance exists and is bound to a simulated device.
  bool IsBoundInstance(LONG si) const;
  // The reset of a bound communication adapter: the drive holding it loses its communication for
  // `communicationLossMs` of the platform clock (kAdapterNeverBack: for good) and the adapter runs from then on
  // with its configured enables. E_INVALIDARG for an instance that is not bound, DDB_E_COMM when the drive does
  // not answer.
  static constexpr int64_t kAdapterNeverBack = -1;
  HRESULT ResetAdapter(LONG si, int64_t communicationLossMs);
  // Databases made from the drive at `path` (a primary path or an alias): for the drive and every device at
  // its ports, one entry in each of `languages` that has none yet, modelled on an entry of the same device in
  // another language (or revision). DDB_E_COMM when no drive answers there; `added` counts the new entries.
  HRESULT CreateDatabasesFromDrive(std::u16string_view path, const std::vector<LONG>& languages, int* added);
  // The generic CIP service of a bound instance (the second channel for the virtual requests): a get answers
  // the device's reply bytes (the scripted reply to `request` when there is one), a set stores the bytes.
  // E_INVALIDARG for an instance that is not bound, DDB_E_CIP for a request the device refuses.
  HRESULT CipGet(LONG si, bool secondChannel, LONG cipClass, LONG instance, LONG attribute,
                 std::span<const uint8_t> request, std::vector<uint8_t>* reply) const;
  HRESULT CipSet(LONG si, bool secondChannel, LONG cipClass, LONG instance, LONG attribute,
                 std::span<const uint8_t> data);

  // ---- invariants: texts of every broken rule (empty when all hold)
  std::vector<std::string> CheckInvariants() const;
  // A readable dump of every valid instance.
  std::string Dump() const;
  // How many valid instances the server holds.
  size_t InstanceCount() const { return instances_.size(); }

 private:
  HRESULT NewInstance(const DatabaseEntry& entry, Origin origin, LONG ratingCode, LONG ratingOptions, LONG hostSi,
                      LONG* si);
  void Detach(SchemaInstance& instance);
  std::optional<HostCodes> HostOf(LONG hostSi, HRESULT* hr) const;
  Container ContainerOf(const SchemaInstance& instance) const;
  std::u16string ContainerText(const SchemaInstance& instance) const;
  LONG WriteContainer(SchemaInstance& instance, std::u16string_view text);
  // The parts of the configuration that the first channel's config object and single-message stream carry
  // after their stored bytes (none for a device nothing was written to), and a written one taken apart.
  std::vector<uint8_t> CarriedParts(const SchemaInstance& instance) const;
  void WriteCarryingText(SchemaInstance& instance, bool configObject, std::u16string_view text);
  // The static assembly and values a configuration carries, taken over by an instance offline.
  void TakeCarriedParts(SchemaInstance& instance, const Container& carried);
  // The static-assembly number a configuration records: the one the drive ran when it was read (carried with its
  // links), else its header's; the header of an older text may still hold the template's default.
  static LONG RecordedSANumber(const SchemaInstance& instance, const Container& container);
  // The static-assembly links a configuration container carries replace the instance's (numbers its drive does
  // not have are left out).
  void TakeContainerLinks(SchemaInstance& instance, const ContainerAssembly& assembly);
  // The values a configuration container carries replace the instance's (numbers its database does not have are
  // left out).
  void TakeContainerValues(SchemaInstance& instance, const ContainerValues& values);
  // The configured enables shown in their parameters (and, offline, in the active-enable parameter).
  void ShowEnables(SchemaInstance& instance);
  // The value a configured-enable parameter shows for the enables `mask`; nullopt for any other parameter.
  std::optional<LONG> ConfiguredEnableValue(const SchemaInstance& instance, LONG number, LONG mask) const;
  // The enables `mask` with configured-enable parameter `number` written `value`; nullopt for any other parameter
  // or a value its enables cannot hold.
  std::optional<LONG> EnablesWithParameter(const SchemaInstance& instance, LONG number, LONG value, LONG mask) const;
  // The bits of the enables a configured-enable parameter shows, and the lowest of them; nullopt for any other.
  struct EnableBits {
    LONG bits;
    LONG shift;
  };
  std::optional<EnableBits> ConfiguredEnableBits(const SchemaInstance& instance, LONG number) const;
  // Configures the enables `mask` (on the device at once when bound) and shows them in their parameters.
  HRESULT ConfigureEnables(SchemaInstance& instance, LONG mask);
  static bool SameRunningAssembly(const SchemaInstance& a, const SchemaInstance& b);
  static bool SameRating(const SchemaInstance& a, const SchemaInstance& b);
  static std::u16string RatingText(const SchemaInstance& instance);
  // ---- online (src/online)
  bool IsBound(const SchemaInstance& instance) const;
  HRESULT BuildOnlineTree(const std::string& drivePath, std::optional<LONG> language, LONG* hostSi);
  // The device's current answer for a bound instance; nullopt when the item is the instance's own or the
  // device holds no value for it (the database's answer stands).
  std::optional<HRESULT> DeviceAttribute(const SchemaInstance& instance, LONG id, LONG* value) const;
  // The configuration-change value `id` (23-25) a device of `templ` that holds none of its own reports after
  // `configurationChanges` changes of its configuration; nothing when its database gives none.
  static std::optional<LONG> DatabaseCcvValue(const Template& templ, LONG id, uint32_t configurationChanges);
  std::optional<HRESULT> DeviceFlag(const SchemaInstance& instance, LONG id, LONG* value) const;
  std::optional<HRESULT> DeviceText(const SchemaInstance& instance, LONG id, std::u16string* text) const;
  std::optional<HRESULT> DeviceGeneric(const SchemaInstance& instance, LONG type, std::u16string* text,
                                       LONG* value) const;
  // The device's own process display entry, when it holds one.
  std::optional<HRESULT> DeviceProcessDisplay(const SchemaInstance& instance, LONG entry,
                                              ProcessDisplayEntry* out) const;
  HRESULT SetPendingLanguage(SchemaInstance& instance, LONG language);
  // The language the drive at `drivePath` speaks from now on, and each device at its ports that offers it.
  HRESULT WriteLanguageToDevices(const std::string& drivePath, LONG language);
  // Write-through of a bound instance (S_OK for an offline one).
  HRESULT WriteParameterToDevice(const SchemaInstance& instance, bool virtualTable, LONG number, LONG value);
  HRESULT WriteEnablesToDevice(const SchemaInstance& instance, LONG mask);
  HRESULT WriteTextToDevice(const SchemaInstance& instance, LONG id, std::u16string_view text);
  HRESULT WriteSANumberToDevice(const SchemaInstance& instance, LONG number);
  HRESULT WriteSALinksToDevice(const SchemaInstance& instance, LONG number, bool outputs,
                               const std::array<LONG, 21>& links);
  // 1052 on a bound host: the active static assembly becomes the device's (unchanged when it has none).
  HRESULT TakeDeviceSANumber(SchemaInstance& instance);
  static HRESULT KeyOf(const SchemaInstance& instance, std::u16string* key);
  const std::map<LONG, ParameterDef>* Table(const SchemaInstance& instance, bool virtualTable) const;

  Catalogue catalogue_;
  std::map<LONG, std::unique_ptr<SchemaInstance>> instances_;
  LONG nextSI_ = 1001;
  // The network the online side reads (none: every device unreachable), asked of the source at its first read.
  devicesim::Network* Network() const;
  mutable devicesim::Network* network_ = nullptr;
  mutable std::function<devicesim::Network*()> networkSource_;
  std::map<std::string, LONG> onlineTrees_;  // canonical drive path -> host SI of its kind-3 tree
  // The moves and replacements made under each host and not yet reported.
  struct PortChange {
    LONG fromPort = -1;
    LONG toPort = -1;
    Identity identity;
  };
  std::map<LONG, std::vector<PortChange>> portChanges_;
  // The scripted move that goes with an addition or deletion, as a "MovePort" entry ("" when none or failed).
  std::u16string ApplyScriptedMove(LONG hostSi);
};

// One end of a port action: "<name><Port>..</Port>" and the identity values (none for a port without device).
std::u16string PortEndXml(const char16_t* name, LONG port, const Identity* identity);

}  // namespace drivedb
