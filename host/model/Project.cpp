#include "Project.h"

#include <algorithm>
#include <string_view>

#include "ControllerObject.h"
#include "HashedSlots.h"
#include "Objects.h"

namespace host {

namespace {

// The host's view connector: the output window.
class ViewConnector final : public IOutputWindow, public HostErrorInfo<ViewConnector> {
 public:
  explicit ViewConnector(Project* project) : m_project(project) {}
  void Detach() { m_project = nullptr; }
  std::string Describe() const { return "output window"; }
  InterfaceTable Interfaces() {
    IOutputWindow* main = this;
    return {{&IID_IUnknown, main}, {&IID_IOutputWindow, main},
            {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    return QueryHostObject(Describe(), iid, object, Interfaces());
  }
  HOST_REFCOUNT()
  STDMETHODIMP Show(VARIANT_BOOL visible) override {
    HostCall call(Describe(), HOST_METHOD("IOutputWindow", "Show"), visible ? "TRUE" : "FALSE");
    if (call.Failed()) return call.Result();
    if (m_project != nullptr) m_project->outputVisible = visible != VARIANT_FALSE;
    return call.Return(S_OK);
  }
  STDMETHODIMP Clear() override {
    HostCall call(Describe(), HOST_METHOD("IOutputWindow", "Clear"));
    if (call.Failed()) return call.Result();
    if (m_project != nullptr) m_project->output.clear();
    return call.Return(S_OK);
  }
  STDMETHODIMP Write(BSTR text) override {
    HostCall call(Describe(), HOST_METHOD("IOutputWindow", "Write"), Quoted(text));
    if (call.Failed()) return call.Result();
    if (m_project != nullptr) m_project->WriteOutput(Text(text));
    return call.Return(S_OK);
  }

 private:
  Project* m_project;
};

}  // namespace

// Candidates, not answers: an entry stays under the name or address a module had when it was entered until the
// index is made again, so a look-up checks what it finds (FindAmong).
namespace {
uint64_t NameHash(std::u16string_view name) { return std::hash<std::u16string_view>()(name); }
uint64_t AddressHash(const Module* parent, std::u16string_view address) {
  return SpreadHash(reinterpret_cast<uintptr_t>(parent)) ^ std::hash<std::u16string_view>()(address);
}
uint64_t UIdHash(LONG uid) { return static_cast<uint64_t>(static_cast<uint32_t>(uid)); }
}  // namespace

struct Project::Lookup {
  bool stale = true;
  // The top-level list as the index last saw it: its length and its ends.
  size_t count = 0;
  const Module* first = nullptr;
  const Module* last = nullptr;
  HashedPointerSet<Module> topLevel;
  HashedCandidates<Module*> byName;
  HashedCandidates<Module*> byAddress;  // by the network (its parent) and the address on it
  HashedCandidates<Module*> byUId;

  bool Sees(const std::vector<CComPtr<Module>>& modules) const {
    return count == modules.size() && (modules.empty() || (first == modules.front().p && last == modules.back().p));
  }
  void Stamp(const std::vector<CComPtr<Module>>& modules) {
    count = modules.size();
    first = modules.empty() ? nullptr : modules.front().p;
    last = modules.empty() ? nullptr : modules.back().p;
  }
  void EnterNameAndAddress(Module& module) {
    byName.Insert(NameHash(module.working.name), &module);
    byAddress.Insert(AddressHash(module.parent(), module.working.address), &module);
  }
  // The module and its attached children, theirs in turn.
  void Enter(Module& module) {
    EnterNameAndAddress(module);
    byUId.Insert(UIdHash(module.uid()), &module);
    for (Module* child : module.Children()) Enter(*child);
  }
  void Make(const std::vector<CComPtr<Module>>& modules) {
    topLevel.Clear();
    byName.Clear();
    byAddress.Clear();
    byUId.Clear();
    for (const CComPtr<Module>& module : modules) {
      topLevel.Insert(module.p);
      Enter(*module);
    }
    Stamp(modules);
    stale = false;
  }
};

Project::Project() : extensionFactory(&CreateExtensionByClassId) {}

Project::~Project() { Close(); }

std::vector<Module*> Project::AllModules() const {
  std::vector<Module*> all;
  FindModule([&all](Module& module) {
    all.push_back(&module);
    return false;
  });
  return all;
}

Module* Project::FindModule(const std::function<bool(Module&)>& matches) const {
  // Depth first, each module before its children: a stack of what is still to visit, children pushed last
  // first so that they come out in their order. No list of the modules is made: adding a module looks its
  // name and address up among all the others, and a list of every module (and of each module's children) made
  // for each look-up allocated per module on every add.
  std::vector<Module*> pending;
  for (const CComPtr<Module>& module : modules) {
    pending.push_back(module.p);
    while (!pending.empty()) {
      Module* next = pending.back();
      pending.pop_back();
      if (matches(*next)) return next;
      const auto& children = next->working.children;
      for (auto uid = children.rbegin(); uid != children.rend(); ++uid)
        if (Module* child = next->ChildByUId(*uid)) pending.push_back(child);
    }
  }
  return nullptr;
}

Project::Lookup& Project::CurrentLookup() const {
  if (m_lookup == nullptr) m_lookup = std::make_unique<Lookup>();
  if (m_lookup->stale || !m_lookup->Sees(modules)) m_lookup->Make(modules);
  return *m_lookup;
}

void Project::ModuleJoined(Module& module) {
  if (m_lookup == nullptr || m_lookup->stale) return;
  Lookup& lookup = *m_lookup;
  if (module.kind() == ModuleKind::Child) {
    // A child of a module outside the project joins with it.
    if (module.parent() != nullptr && InProject(*module.parent(), lookup)) lookup.Enter(module);
    return;
  }
  // Only the module appended to the list the index saw is entered; any other change makes the index again.
  const bool appended = lookup.count + 1 == modules.size() && modules.back().p == &module &&
                        (lookup.count == 0 || modules.front().p == lookup.first);
  if (!appended) {
    lookup.stale = true;
    return;
  }
  lookup.topLevel.Insert(&module);
  lookup.Enter(module);
  lookup.Stamp(modules);
}

void Project::ModuleRenamed(Module& module) {
  if (m_lookup == nullptr || m_lookup->stale) return;
  // Entered under its new name and address as well: what it was entered under before no longer matches it.
  if (InProject(module, *m_lookup)) m_lookup->EnterNameAndAddress(module);
}

void Project::ModulesChanged() {
  if (m_lookup != nullptr) m_lookup->stale = true;
}

bool Project::InProject(const Module& module, const Lookup& lookup) const {
  if (module.closed()) return false;
  if (module.kind() != ModuleKind::Child) return lookup.topLevel.Contains(&module);
  const Module* parent = module.parent();
  if (parent == nullptr || parent->ChildByUId(module.uid()) != &module) return false;
  const std::vector<LONG>& attached = parent->working.children;
  return std::find(attached.begin(), attached.end(), module.uid()) != attached.end() && InProject(*parent, lookup);
}

Module* Project::OneAmong(const HashedCandidates<Module*>& index, uint64_t hash,
                          const std::function<bool(Module&)>& matches, bool& several) const {
  const Lookup& lookup = *m_lookup;
  Module* found = nullptr;
  several = false;
  index.ForEach(hash, [&](Module* candidate) {
    if (candidate == found || !matches(*candidate) || !InProject(*candidate, lookup)) return true;
    several = found != nullptr;
    found = candidate;
    return !several;
  });
  return found;
}

Module* Project::FindAmong(const HashedCandidates<Module*>& index, uint64_t hash,
                           const std::function<bool(Module&)>& matches) const {
  bool several = false;
  Module* found = OneAmong(index, hash, matches, several);
  // Several answer (children of drives are named by their port): the first in project order.
  return several ? FindModule(matches) : found;
}

Module* Project::FindByName(std::u16string_view name) const {
  const Lookup& lookup = CurrentLookup();
  return FindAmong(lookup.byName, NameHash(name), [name](Module& module) { return module.working.name == name; });
}

std::vector<Module*> Project::ModulesNamed(std::u16string_view name) const {
  const Lookup& lookup = CurrentLookup();
  const std::function<bool(Module&)> named = [name](Module& module) { return module.working.name == name; };
  bool several = false;
  Module* found = OneAmong(lookup.byName, NameHash(name), named, several);
  if (found == nullptr) return {};
  if (!several) return {found};
  // Several: all of them, in project order.
  std::vector<Module*> all;
  FindModule([&](Module& module) {
    if (named(module)) all.push_back(&module);
    return false;
  });
  return all;
}

Module* Project::FindByUId(LONG uid) const {
  const Lookup& lookup = CurrentLookup();
  return FindAmong(lookup.byUId, UIdHash(uid), [uid](Module& module) { return module.uid() == uid; });
}

Module* Project::FindByAddress(const Module* parent, std::u16string_view address) const {
  const Lookup& lookup = CurrentLookup();
  return FindAmong(lookup.byAddress, AddressHash(parent, address), [parent, address](Module& module) {
    return module.parent() == parent && module.working.address == address;
  });
}

IUnknown* Project::ControllerObject() {
  if (m_controller == nullptr) m_controller = CreateControllerObject(*this);
  return m_controller;
}

IUnknown* Project::ViewConnector() {
  if (m_viewConnector == nullptr) m_viewConnector = static_cast<IOutputWindow*>(new class ViewConnector(this));
  return m_viewConnector;
}

void Project::WriteOutput(std::u16string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(u'\n', start);
    std::u16string line(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (!(end == std::u16string_view::npos && line.empty() && start != 0)) output.push_back(line);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  LoggedScope("ui", "output window", "output", "line", Utf8(std::u16string(text)));
}

void Project::RemoveModule(Module* module) {
  ModulesChanged();
  module->Close();
  modules.erase(std::remove_if(modules.begin(), modules.end(), [&](const CComPtr<Module>& m) { return m.p == module; }),
                modules.end());
}

void Project::Close() {
  // Extensions go first (in reverse project order), while every module still lives.
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) (*it)->Close();
  modules.clear();
  m_lookup.reset();
  if (m_viewConnector != nullptr) static_cast<class ViewConnector*>(static_cast<IOutputWindow*>(m_viewConnector.p))->Detach();
  m_viewConnector.Release();
  if (m_controller != nullptr) DetachControllerObject(m_controller);
  m_controller.Release();
  objectDefinitions.Release();
}

bool Project::Dirty() const {
  if (controller.working != controller.committed) return true;
  return std::any_of(modules.begin(), modules.end(), [](const CComPtr<Module>& m) { return m->Dirty(); });
}

std::string ProjectVersionProblem(LONG version) {
  if (version > kHostMajorVersion)
    return "is newer than this host, which holds versions 1-" + Num(kHostMajorVersion);
  if (version < 1) return "is not a project version (1-" + Num(kHostMajorVersion) + ")";
  return {};
}

HRESULT CreateExtensionByClassId(const CLSID& clsid, IUnknown* outer, IUnknown** object) {
  return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
}

}  // namespace host
