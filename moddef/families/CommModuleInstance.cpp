/*
 * Finds the schema instance in two dependent reads, first the connected port and then the instance
 * for that port, and turns each failure into 0 so that callers test a single value.
 */
#include "families/CommModuleInstance.h"

#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

namespace {

unsigned CommInstanceHex(HRESULT hr) { return static_cast<unsigned>(hr); }

}  // namespace

int ReadCacheCommModuleInstance(IDriveModule* model, const std::function<CString(int)>& tag, int firstStep) {
  // A null model gives 0 without a trace, unlike the failures below.
  if (model == nullptr) return 0;
  int port = 0;
  HRESULT hr = model->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag(firstStep), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrConnectedCommPort, CommInstanceHex(hr));
    return 0;
  }
  // A successful call can still deliver no usable port, and the next read takes the port as its
  // index.
  if (port <= 0) {
    TRACE_DUMP(1, tag(firstStep + 1), "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  int instance = 0;
  hr = model->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port, &instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag(firstStep + 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrPortSchemaInstance, CommInstanceHex(hr));
    return 0;
  }
  if (instance <= 0) {
    TRACE_DUMP(1, tag(firstStep + 3), "ERROR: Invalid comm module schema instance: %d", instance);
    return 0;
  }
  return instance;
}
