// The project the host has open: its version and flags, the controller, the modules in project order, the
// output window record, and how extension objects are created.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "Module.h"

namespace host {

template <typename Entry>
class HashedCandidates;

// Creates a module's extension object: aggregated (outer non-null, asks IID_IUnknown) or plain.
using ExtensionFactory = std::function<HRESULT(const CLSID& clsid, IUnknown* outer, IUnknown** object)>;

struct ControllerState {
  std::u16string name = u"Plant1";
  std::u16string processorType = u"L85E";
  LONG mode = 0;  // 0 offline, 1-6 online, 7 offline, 8 no mode
  LONG redundancy = 0;
  bool safetyController = false;
  LONG majorRevision = 31;
  bool locked = false;
  bool signedConfiguration = false;
  std::u16string commDriver = u"TCP-1";
  std::u16string commPath;  // hex pairs separated by one blank
  struct Network {
    LONG port;
    std::u16string kind;  // "ENET" or "NODE"
    bool operator==(const Network&) const = default;
  };
  std::vector<Network> networks = {{2, u"ENET"}};
  ControllerLayer working;
  ControllerLayer committed;
};

// The major version of this host: what new projects are written as, and what older ones convert to.
constexpr LONG kHostMajorVersion = 21;
// What keeps this host from holding a project of major version `version`, or "" when nothing does: versions
// 1 to this host's are opened (older ones are converted); a newer host's project is not.
std::string ProjectVersionProblem(LONG version);

class Project {
 public:
  Project();
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  LONG hostVersion = kHostMajorVersion;
  LONG version = 21;
  LCID locale = 1033;
  std::u16string filePath;  // Windows form
  LONG nextUId = 1;
  bool importing = false;
  // The file is an import file (Import="1"): a save keeps it one, with what no module imported yet.
  bool importFile = false;
  bool converting = false;
  // The version the file held when opening it for changes converted it to this host's, 0 when it did not.
  LONG convertedFrom = 0;
  // What that conversion takes from the file, which no save may write away: the addresses of multi-drive
  // modules that the newer version replaces with port address 5 (by module UId: "M1 (address 192.168.1.50)").
  std::map<LONG, std::string> conversionLosses;
  bool view = true;
  bool aggregate = true;
  bool childChangeEvents = true;  // component-changed events for child additions and removals (events.childChange)
  ControllerState controller;
  std::vector<CComPtr<Module>> modules;  // top level, project order
  std::vector<std::u16string> output;    // output window lines
  bool outputVisible = true;
  ExtensionFactory extensionFactory;
  // The project's CIP object definitions, the one element every drive module's extension is attached with.
  CComPtr<IXMLDOMElement> objectDefinitions;
  std::vector<std::string> notes;  // what could not be done (plug-ins not available, ...)
  // The project file as this process holds it: its writers' lock, from open (or new) until the project goes,
  // so that no other process changes it in between; and what was read of it (or that it was not there), so
  // that a save never writes over a change made by a program that does not take the lock.
  FileLock fileLock;
  std::optional<FileStamp> fileStamp;

  // The UId the next module takes, or 0 when none is left: a UId and the NextUId a project file keeps are
  // 1 to the largest LONG, NextUId above every UId, so the last UId is one below the largest LONG.
  LONG TakeUId() { return nextUId < kLargestUId ? nextUId++ : 0; }
  static constexpr LONG kLargestUId = 0x7FFFFFFF;
  // Every module, parents before children, project order.
  std::vector<Module*> AllModules() const;
  Module* FindByName(std::u16string_view name) const;
  // Every module named `name`, in AllModules' order (a drive's children are named by their port, so several
  // modules may share a name).
  std::vector<Module*> ModulesNamed(std::u16string_view name) const;
  Module* FindByUId(LONG uid) const;
  // The module at `address` on the network of `parent` (a bridge, or a drive for its ports; null: the
  // controller's), or null.
  Module* FindByAddress(const Module* parent, std::u16string_view address) const;
  // The first module in AllModules' order that `matches`, or null.
  Module* FindModule(const std::function<bool(Module&)>& matches) const;
  // What keeps the look-ups by name, address and UId from walking every module (adding a module looks its name
  // and address up among all the others): `module`, with its attached children, joined the project (added to
  // `modules`, or attached to a module of it), or was given a name or an address; or a module's name, address
  // or children, or the list of modules, changed some other way. Every change of these goes through one of the
  // three; a change of `modules` alone (its length or its ends) is also seen by the next look-up.
  void ModuleJoined(Module& module);
  void ModuleRenamed(Module& module);
  void ModulesChanged();
  // Makes the look-ups' index now, when it is not made or stale: an open does, so that its cost is the open's
  // (which reads every module anyway), not that of the first step to name a module.
  void IndexModules() const { CurrentLookup(); }
  // The controller object (IDispatch) and the view connector (IOutputWindow), made on first use.
  IUnknown* ControllerObject();
  IUnknown* ViewConnector();
  void WriteOutput(std::u16string_view text);
  // Removes a top-level module from the project (it is closed).
  void RemoveModule(Module* module);
  // Closes every module (extensions first); the project is then empty.
  void Close();
  bool Dirty() const;

 private:
  struct Lookup;
  // The look-ups' index, made again from the modules when it is stale.
  Lookup& CurrentLookup() const;
  // Whether `module` is in the project now: a top-level module of the list, or a child attached to one.
  bool InProject(const Module& module, const Lookup& lookup) const;
  // A module entered in `index` under `hash` that `matches` and is in the project, or null; `several`: another
  // one does too.
  Module* OneAmong(const HashedCandidates<Module*>& index, uint64_t hash, const std::function<bool(Module&)>& matches,
                   bool& several) const;
  // The one module entered in `index` under `hash` that `matches` and is in the project; when several are, the
  // first in AllModules' order.
  Module* FindAmong(const HashedCandidates<Module*>& index, uint64_t hash,
                    const std::function<bool(Module&)>& matches) const;

  mutable std::unique_ptr<Lookup> m_lookup;
  CComPtr<IUnknown> m_controller;
  CComPtr<IUnknown> m_viewConnector;
};

// The default extension factory: CoCreateInstance by class id.
HRESULT CreateExtensionByClassId(const CLSID& clsid, IUnknown* outer, IUnknown** object);

}  // namespace host
