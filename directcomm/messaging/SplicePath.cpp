/*
 * Builds the path from workstation to module out of two partial paths. TzSplicePath checks its
 * arguments and picks one of three routes: the module path alone, the workstation text alone, or a
 * network splice. The network splice parses both paths, tries a plain concatenation to prove that
 * the buffer is large enough, and then lets SpliceLists question the devices through a temporary
 * packet server. *length goes in as the buffer size and comes back as the length used or required,
 * and start and result are traced around the work.
 */
#include "messaging/SplicePath.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"
#include "messaging/PathSegList.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SpliceDevices.h"

namespace {

// The longest path text the work area can produce, with its terminator.
constexpr size_t kLongestPathText = 3 * kMaxPathBytes;

HRESULT SerialDirectConnect(const PathBytes* ac2mod, char* out, size_t* length) {
  as_OutputLine("\nTzSplicePath: WS2AC is serial direct connect");
  // Only a null pointer is refused here; an empty byte path goes on to PathBytesToText.
  if (ac2mod == nullptr) return E_INVALIDARG;
  return PathBytesToText(*ac2mod, out, *length);
}

HRESULT TargetIsController(const char* ws2ac, char* out, size_t* length) {
  as_OutputLine("\nTzSplicePath: Target is the Controller");
  // The terminator is counted: a text of 5 characters needs 6 bytes. *length gets this value on
  // success as well as when the buffer is too small, and in the latter case out is not touched.
  const size_t required = std::strlen(ws2ac) + 1;
  const bool fits = *length >= required;
  if (fits) std::memcpy(out, ws2ac, required);
  *length = required;
  return fits ? S_OK : TzE_COMM_BUFFERTOOSMALL;
}

// Asks the devices along the path through a packet server of its own, which is destroyed (and stops) after.
HRESULT SpliceThroughDevices(const char* commType, const char* driver, const char* ws2ac, const PathSegList& workstation,
                             const PathSegList& module, char* out, size_t* length, BOOL* ioInWs2ac, bool reportTimeout,
                             DWORD messageTimeout) {
  TzASAAcPacketServer* made = nullptr;
  HRESULT hr = CreateSplicePacketServer(commType, driver, ws2ac, &made);
  if (hr != S_OK) return hr;
  // Takes ownership at once, so the server is destroyed on every return below.
  std::unique_ptr<TzASAAcPacketServer> server(made);
  // A time-out of 0 leaves the value in the server's configuration as it is. It is set before
  // SpliceLists, so it is in place for the requests of the checks.
  if (messageTimeout != 0) as_SetMessageTimeOutValue(server->Config(), messageTimeout);
  return SpliceLists(server.get(), workstation, module, out, length, ioInWs2ac, reportTimeout);
}

HRESULT SpliceOverNetwork(const char* commType, const char* driver, const char* ws2ac, const PathBytes& ac2mod,
                          char* out, size_t* length, BOOL* ioInWs2ac, bool reportTimeout, DWORD messageTimeout) {
  PathBytes ws2acBytes;
  HRESULT hr = PathTextToBytes(ws2ac, ws2acBytes);
  if (FAILED(hr)) return hr;
  PathSegList workstation, module;
  hr = ParsePathSegments(ws2acBytes, workstation);
  if (FAILED(hr)) return hr;
  hr = ParsePathSegments(ac2mod, module);
  if (FAILED(hr)) return hr;

  // The spliced path is never longer than the plain concatenation: check that first, before any request.
  std::string trial;
  try {
    // The trial buffer is no larger than the caller's, so a result that would not fit in out
    // already fails here. The upper bound keeps a huge *length from causing an equally huge
    // allocation.
    trial.resize(std::min(*length, kLongestPathText + 1));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  size_t trialLength = trial.size();
  hr = ConcatenateSegments(workstation, module, trial.data(), trialLength);
  // The caller gets the length of the full concatenation, which is also enough if the splice later
  // turns out shorter.
  if (hr == TzE_COMM_BUFFERTOOSMALL) *length = trialLength;
  if (FAILED(hr)) return hr;

  return SpliceThroughDevices(commType, driver, ws2ac, workstation, module, out, length, ioInWs2ac, reportTimeout,
                              messageTimeout);
}

}  // namespace

void TraceSpliceStart(const char* ws2ac, const PathBytes* ac2mod, bool reportTimeout) {
  as_OutputLine("\nTzSplicePath() invoked.");
  as_OutputLineF("WS2AC = \"%s\" ", ws2ac != nullptr ? ws2ac : "");
  // The temporary string from FormatPathText lives until the end of this statement, so its c_str()
  // stays valid during the call.
  as_OutputLineF("AC2Mod = \"%s\" ", ac2mod != nullptr ? FormatPathText(*ac2mod).c_str() : "");
  as_OutputLine(reportTimeout ? "returnTimeoutError = true" : "returnTimeoutError = false");
}

void TraceSpliceResult(HRESULT result, const char* splicedPath, size_t requiredLength, const BOOL* ioInWs2ac) {
  std::string status;
  if (result == S_OK)
    status = "Success";
  else if (result == TzE_COMM_TIMEOUT)
    status = "TimeOut";
  else if (result == TzE_COMM_BUFFERTOOSMALL)
    status = FormatText("BufferTooSmall, required length = %zul", requiredLength);
  else
    status = FormatText("0x%08X", static_cast<unsigned>(result));
  as_OutputLineF("\nTzSplicePath() complete. Status = %s", status.c_str());
  // The path is printed only on success, because on a failure out may hold no terminated text.
  if (result != S_OK) return;
  as_OutputLineF("Spliced Path = \"%s\" ", splicedPath);
  if (ioInWs2ac != nullptr) as_OutputLineF("IOinWS2AC = %s", *ioInWs2ac ? "TRUE" : "FALSE");
}

HRESULT TzSplicePath(const char* commType, const char* driver, const char* ws2ac, const PathBytes* ac2mod,
                     char* out, size_t* length, BOOL* ioInWs2ac, bool reportTimeout, DWORD messageTimeout) {
  if (commType == nullptr || driver == nullptr || out == nullptr || length == nullptr || *length == 0)
    return E_INVALIDARG;
  TraceSpliceStart(ws2ac, ac2mod, reportTimeout);
  // Cleared before a route is chosen, so the serial, controller and failing cases leave a defined
  // FALSE.
  if (ioInWs2ac != nullptr) *ioInWs2ac = FALSE;

  HRESULT hr;
  // The null test must come first, because strlen may not be given a null pointer. "1,0" has 3
  // characters and still counts as serial direct; a fourth character moves on to the other routes.
  if (ws2ac == nullptr || std::strlen(ws2ac) <= 3)
    hr = SerialDirectConnect(ac2mod, out, length);
  else if (ac2mod == nullptr || ac2mod->empty())
    hr = TargetIsController(ws2ac, out, length);
  else
    hr = SpliceOverNetwork(commType, driver, ws2ac, *ac2mod, out, length, ioInWs2ac, reportTimeout, messageTimeout);

  TraceSpliceResult(hr, out, *length, ioInWs2ac);
  return hr;
}

HRESULT SpliceWithReturnTimeout(const char* commType, const char* driver, const char* ws2ac, const PathBytes* ac2mod,
                                char* out, size_t* length) {
  return TzSplicePath(commType, driver, ws2ac, ac2mod, out, length, nullptr, true, 0);
}
