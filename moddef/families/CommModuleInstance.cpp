#include "families/CommModuleInstance.h"

#include "PVComponents/TraceLog.h"

namespace {

constexpr int kCommInstanceTreeCache = 3, kCommInstanceAttrConnectedPort = 110, kCommInstanceAttrPortInstance = 102;

unsigned CommInstanceHex(HRESULT hr) { return static_cast<unsigned>(hr); }

}  // namespace

int ReadCacheCommModuleInstance(IDriveModule* model, const std::function<CString(int)>& tag, int firstStep) {
  if (model == nullptr) return 0;
  int port = 0;
  HRESULT hr = model->GetModuleAttribute(kCommInstanceTreeCache, kCommInstanceAttrConnectedPort, 0, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag(firstStep), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", kCommInstanceTreeCache,
               kCommInstanceAttrConnectedPort, CommInstanceHex(hr));
    return 0;
  }
  if (port <= 0) {
    TRACE_DUMP(1, tag(firstStep + 1), "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  int instance = 0;
  hr = model->GetModuleAttribute(kCommInstanceTreeCache, kCommInstanceAttrPortInstance, port, &instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag(firstStep + 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", kCommInstanceTreeCache,
               kCommInstanceAttrPortInstance, CommInstanceHex(hr));
    return 0;
  }
  if (instance <= 0) {
    TRACE_DUMP(1, tag(firstStep + 3), "ERROR: Invalid comm module schema instance: %d", instance);
    return 0;
  }
  return instance;
}
