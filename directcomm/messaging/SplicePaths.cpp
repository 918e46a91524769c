/*
 * Joins a workstation-to-controller path and a controller-to-module path into one result text.
 * SplicePathsToBuffer empties the result first, checks the workstation path, then takes the
 * process-wide lock and holds it until it returns. Under the lock it starts the layer, splices
 * into a local buffer with the communication type found from the driver name, and stops the layer.
 * The result is filled after that, once its full length is known to fit, so a failure leaves an
 * empty text.
 */
#include "messaging/SplicePaths.h"

#include <cstring>
#include <mutex>
#include <strings.h>

#include "messaging/LayerStart.h"
#include "messaging/PathText.h"
#include "messaging/SplicePath.h"

namespace {

constexpr size_t kMaxDriverNameChars = 40;
constexpr size_t kSpliceBufferSize = 1024;
constexpr char kResultPrefix[] = "!!!CIPPATH!!!";

bool IsDriverCharacter(char c) { return c >= 0x20 && c <= 0x7E && c != '!' && c != '\\'; }

bool IsValidHexPath(const std::string& text) {
  if (text.empty()) return true;
  PathBytes bytes;
  return SUCCEEDED(PathTextToBytes(text.c_str(), bytes));
}

// The layer's globals (nesting count, tables, library state) serve one splice at a time.
std::mutex g_spliceMutex;

}  // namespace

bool SplitWorkstationPath(const char* text, WorkstationPath& parts) {
  if (text == nullptr) return false;
  // In "x!TCP-1!!12 0c" the driver is "TCP-1" and the hex path "12 0c". A text that starts with
  // kResultPrefix is refused: after its first "!" comes "!!" at once, which makes the driver
  // length 0.
  const char* firstBang = std::strchr(text, '!');
  if (firstBang == nullptr) return false;
  const char* driver = firstBang + 1;
  const char* doubleBang = std::strstr(driver, "!!");
  if (doubleBang == nullptr) return false;
  const size_t driverLength = static_cast<size_t>(doubleBang - driver);
  if (driverLength == 0 || driverLength > kMaxDriverNameChars) return false;
  for (const char* p = driver; p != doubleBang; ++p)
    if (!IsDriverCharacter(*p)) return false;
  WorkstationPath split{std::string(driver, driverLength), std::string(doubleBang + 2)};
  if (!IsValidHexPath(split.hexPath)) return false;
  // Assigned after the last check, so a refused text leaves the caller's parts as they were.
  parts = std::move(split);
  return true;
}

const char* GetCommTypeFromDriver(const char* driver) {
  if (driver == nullptr) return "ONET";
  auto startsWith = [driver](const char* prefix) { return strncasecmp(driver, prefix, std::strlen(prefix)) == 0; };
  if (startsWith("TCP")) return "ENET";
  // Must be tested before "ZT_KT", which is a prefix of it and would turn these drivers into DHP.
  if (startsWith("ZT_KTC")) return "CNET";
  if (startsWith("ZT_KT") || startsWith("KMO_KT")) return "DHP";
  if (startsWith("ZT_DF1")) return "DF1";
  return "ONET";
}

BOOL SplicePathsToBuffer(const char* workstationToController, const char* controllerToModule, char* result,
                         unsigned int resultCapacity) {
  if (result == nullptr || resultCapacity == 0) return FALSE;
  result[0] = '\0';
  WorkstationPath workstation;
  if (controllerToModule == nullptr || !SplitWorkstationPath(workstationToController, workstation)) return FALSE;

  std::lock_guard<std::mutex> serialized(g_spliceMutex);
  char spliced[kSpliceBufferSize] = {};
  HRESULT hr;
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  // A start that ended early has left nothing to stop (its reason is in the trace).
  if (GetTzOnlineStartCount() == 0) return FALSE;
  {
    // The block destroys moduleBytes before the layer is stopped.
    PathBytes moduleBytes;
    hr = PathTextToBytes(controllerToModule, moduleBytes);
    if (SUCCEEDED(hr)) {
      size_t length = sizeof spliced;
      hr = SpliceWithReturnTimeout(GetCommTypeFromDriver(workstation.driver.c_str()), workstation.driver.c_str(),
                                   workstation.hexPath.c_str(), &moduleBytes, spliced, &length);
    }
  }
  UninitializeTzOnline();
  if (FAILED(hr)) return FALSE;

  const size_t prefixLength = sizeof kResultPrefix - 1;
  const size_t driverLength = workstation.driver.size();
  const size_t pathLength = std::strlen(spliced);
  // Counts the "!" and the terminator: "TCP-1" with "12 0c" needs 13 + 5 + 1 + 5 + 1 = 25 bytes.
  if (prefixLength + driverLength + 1 + pathLength + 1 > resultCapacity) return FALSE;
  char* out = result;
  std::memcpy(out, kResultPrefix, prefixLength);
  out += prefixLength;
  std::memcpy(out, workstation.driver.data(), driverLength);
  out += driverLength;
  *out++ = '!';
  std::memcpy(out, spliced, pathLength + 1);
  return TRUE;
}
