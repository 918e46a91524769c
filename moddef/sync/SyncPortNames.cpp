// The project's port names kept through a synchronisation that rebuilt the module's cache from the drive online.
#include "sync/SyncPortNames.h"

#include <string>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "kpl/com/bstr.h"
#include "services/DriveModuleCodes.h"
#include "services/SlotNames.h"
#include "sync/SyncToDriveTrace.h"

namespace sync_port_names {
namespace {

constexpr int kPorts = 15;  // port 0 (the drive) and ports 1 to 14

// The name a module tree gives the device at a port, empty where it gives none.
bool ReadPortName(IDriveModule& module, int tree, int port, std::u16string* name) {
  BSTR text = nullptr;
  const HRESULT hr = module.GetPortTextAttribute(tree, port, drive_module::kPortTextName, &text);
  *name = text != nullptr ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return SUCCEEDED(hr);
}

// Whether two names of one length differ at most in their last letter, as the default names of one family do.
bool SharePrefix(const std::u16string& a, const std::u16string& b) {
  return !a.empty() && a.size() == b.size() && a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
}

}  // namespace

bool KeepProjectPortNames(IDriveModule& module, const std::function<int(int)>& familyOf, const WCHAR* method) {
  std::u16string names[kPorts];
  bool kept[kPorts] = {};
  std::vector<std::u16string> freed;
  for (int port = 0; port < kPorts; ++port) {
    int working = 0, cache = 0;
    std::u16string projectName;
    HRESULT hr =
        module.GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, &working);
    if (SUCCEEDED(hr))
      hr = module.GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port, &cache);
    if (FAILED(hr) || !ReadPortName(module, drive_module::kModuleCache, port, &names[port]) ||
        !ReadPortName(module, drive_module::kModuleWorking, port, &projectName)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 20), "ERROR: the instances and names at port %d: %08X", port,
                 sync_trace::Hex(FAILED(hr) ? hr : E_FAIL));
      return false;
    }
    if (working <= 0 || cache <= 0 || projectName.empty() || projectName == names[port]) continue;
    const int family = familyOf(working);
    if (family < 0) continue;
    const int onlineFamily = familyOf(cache);
    // A slot drive of another family online: the cache gave it its family's default name, which stands in for
    // the old family's default only; a name the user typed stays the slot's.
    const bool typedSlotName =
        onlineFamily >= 0 && !names[port].empty() && !slot_names::IsDefault(family, projectName);
    if (family != onlineFamily && !typedSlotName) continue;
    if (!names[port].empty()) freed.push_back(names[port]);
    names[port] = projectName;
    kept[port] = true;
  }
  for (int port = 0; port < kPorts; ++port) {
    if (!kept[port]) continue;
    for (auto name = freed.begin(); name != freed.end();)
      name = *name == names[port] ? freed.erase(name) : name + 1;
  }
  bool renamed[kPorts] = {};
  for (int port = 0; port < kPorts; ++port) {
    if (kept[port] || names[port].empty() || freed.empty()) continue;
    bool taken = false;
    for (int other = 0; other < kPorts; ++other) taken |= kept[other] && names[other] == names[port];
    if (!taken) continue;
    // A freed default name of the port's own family first.
    auto name = freed.begin();
    while (name != freed.end() && !SharePrefix(*name, names[port])) ++name;
    if (name == freed.end()) name = freed.begin();
    names[port] = *name;
    freed.erase(name);
    renamed[port] = true;
  }
  for (int port = 0; port < kPorts; ++port) {
    if (!kept[port] && !renamed[port]) continue;
    CComBSTR text(names[port].c_str());
    const HRESULT hr = module.SetPortTextAttribute(drive_module::kModuleCache, port, drive_module::kPortTextName, text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 21), "ERROR: Call to SetPortTextAttribute(%d): %08X", port,
                 sync_trace::Hex(hr));
      return false;
    }
  }
  return true;
}

}  // namespace sync_port_names
