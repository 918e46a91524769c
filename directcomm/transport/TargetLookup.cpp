// Path texts resolved into browse targets of the communication server, through the cached targets. The
// client library is never called with the log file lock held: its lines are written in groups under it.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "cip/HexBytesOutput.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/datetime.h"
#include "kpl/sys/process.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/CachedTargets.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlTexts.h"
#include "transport/OpenDrivers.h"

namespace {

constexpr int kTargetLookupDtlLogBoth = 3;
constexpr DWORD kTargetTestModeOpenDriver = 3;
constexpr DWORD kTargetDriverOpenTimeoutMs = 5000;

// The computer's name for the incomplete-target report, or empty when Windows gives none.
// Characters outside ASCII become '?', so that each one stays a single byte in the log.
std::string LocalComputerName() {
  char16_t wide[64] = {};
  DWORD size = 64;
  if (!GetComputerNameW(reinterpret_cast<LPWSTR>(wide), &size)) return "";
  std::string name;
  for (DWORD i = 0; i < size && wide[i] != 0; ++i) name += static_cast<char>(wide[i] < 0x80 ? wide[i] : '?');
  return name;
}

// Texts written without line breaks of their own (they carry them), under the log file lock.
void WriteLookupTexts(const std::vector<std::string>& texts) {
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  for (const std::string& text : texts) as_OutputLocked(text.c_str());
}

// The size test comes first because the pointer arithmetic would otherwise start before the text.
// For "PC!Ethernet" and "!Ethernet" the sizes are 11 and 9, so the comparison starts at character
// 2.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// Null for a code not listed here, which makes TraceLookupResult print the number in hex instead.
const char* ResultName(HRESULT hr) {
  switch (hr) {
    case S_OK: return "SUCCESS";
    case TzE_BUFFER_TOO_SMALL: return "TzE_BUFFER_TOO_SMALL";
    case TzE_COMM_DTLERROR: return "TzE_COMM_DTLERROR";
    case TzE_COMM_BUFFERTOOSMALL: return "TzE_COMM_BUFFERTOOSMALL";
    case TzE_COMM_NETWICK_EXCEPTION_HANDLED: return "TzE_COMM_NETWICK_EXCEPTION_HANDLED";
    case E_INVALIDARG: return "E_INVALIDARG";
    default: return nullptr;
  }
}

void TraceLookupResult(HRESULT hr) {
  const char* name = ResultName(hr);
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (name != nullptr)
    as_OutputLine(name);
  else
    as_OutputLineF("Returning 0x%08x", static_cast<unsigned>(hr));
}

std::string NameOrMark(const char* name) {
  if (name[0] == '\0') return "<null>";
  // Only a single space counts as blank; a name of two spaces is returned unchanged.
  if (std::strcmp(name, " ") == 0) return "<blank>";
  return name;
}

// Test mode 3 opens the target's driver first, once.
HRESULT OpenTargetDriverForTest(void* target) {
  // The buffers start zeroed, so a name that is not filled in reads as empty and the choice of
  // text below still works.
  char server[dtl::kTargetTextBuffer] = {}, driver[dtl::kTargetTextBuffer] = {};
  DtlGetTargetSrvrName(target, server);
  DtlGetTargetDrvrName(target, driver);
  const std::string name = server[0] != '\0' ? std::string(server) + "!" + driver : std::string(driver);
  const DWORD driverId = GetTzOnlineTestDriverId();
  const uint32_t result = DtlDriverOpen(driverId, name.c_str(), kTargetDriverOpenTimeoutMs);
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (result != 0) {
    as_OutputLineF("ERROR: from Netwick DTL_DRIVER_OPEN(0x%08x, \"%s\", 5000L)", static_cast<unsigned>(driverId),
                   name.c_str());
    as_OutputLine(DtlCodeText(result).c_str());
    return TzE_COMM_TARGETFAILED;
  }
  as_OutputLineF("SUCCESS: from Netwick DTL_DRIVER_OPEN(0x%08x, \"%s\", 5000L)", static_cast<unsigned>(driverId),
                 name.c_str());
  // Reached only after a successful open: a failed one leaves the test mode set, and the next size
  // lookup that gets past the cache tries the driver again.
  ClearTzOnlineTestMode();
  return S_OK;
}

// The lookup both calls share. `buffer` null: the size only.
HRESULT LookUpTarget(const char* path, BYTE* buffer, DWORD room, DWORD* size, bool dataCall) {
  // The order of the checks decides which code a caller sees. A size call for a path ending in
  // "!Backplane" or "!Ethernet" gets TzE_COMM_DTLERROR even before the layer is started, while a
  // null argument gives E_INVALIDARG only once it is started.
  if (dataCall) {
    if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
    if (path == nullptr || buffer == nullptr) return E_INVALIDARG;
  } else {
    if (path != nullptr && (EndsWithNoCase(path, "!Backplane") || EndsWithNoCase(path, "!Ethernet")))
      return TzE_COMM_DTLERROR;
    if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
    if (path == nullptr || size == nullptr) return E_INVALIDARG;
  }
  // This comes before the cache search, so even a cached target is not served when the client
  // library fails to start.
  if (const HRESULT hr = InitializeDtl(1, false, false); FAILED(hr)) return hr;

  // The number found counts from 1, with 0 for no match, while the data is fetched by an index
  // from 0: target #3 is read at index 2. An entry that yields no bytes is treated as a miss, and
  // the lookup goes on to the client library.
  if (const DWORD number = FindCachedTarget(path); number != 0) {
    std::vector<BYTE> bytes;
    GetCachedTargetData(number - 1, &bytes);
    if (!bytes.empty()) {
      AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
      if (!dataCall) {
        *size = static_cast<DWORD>(bytes.size());
        as_OutputLineF("  *pSize = 0x%08x - from Target Data Cache #%u", static_cast<unsigned>(*size),
                       static_cast<unsigned>(number));
        return S_OK;
      }
      // Checked before the copy, so a buffer that is too small stays untouched.
      if (bytes.size() > room) return TzE_COMM_BUFFERTOOSMALL;
      std::memcpy(buffer, bytes.data(), bytes.size());
      as_OutputLineF("                      wTargetSize = %u bytes - from Target Data Cache #%u",
                     static_cast<unsigned>(bytes.size()), static_cast<unsigned>(number));
      return S_OK;
    }
  }

  void* target = nullptr;
  DWORD dtlError = 0;
  // From here on this function owns the target, and each way out below has to destroy it.
  if (const HRESULT hr = TzOnlineCreateTargetFromPathString(&target, path, &dtlError, 0); FAILED(hr)) return hr;
  if (!dataCall && GetTzOnlineTestMode() == kTargetTestModeOpenDriver) {
    if (const HRESULT hr = OpenTargetDriverForTest(target); FAILED(hr)) {
      DtlDestroyTarget(target);
      return hr;
    }
  }
  uint16_t librarySize = 0;
  const uint32_t sized = DtlGetTargetSize(target, &librarySize);
  LogDtlCall(FormatDtlLine("DTL_GetTargetSize(0x%p, %u)", target, static_cast<unsigned>(librarySize)).c_str(),
             static_cast<int>(sized), kTargetLookupDtlLogBoth);
  // The cache counts a target's bytes in 16 bits: a larger one is no usable target.
  if (sized != 0 || librarySize > 0xFFFF - 4) {
    // Must come before the return, as nothing else holds the target.
    DtlDestroyTarget(target);
    return TzE_COMM_DTLERROR;
  }
  // The library's size leaves out 4 bytes that are copied as well: a reported 100 makes 104. The
  // largest size let through, 65,531, makes 65,535, which still fits the WORD passed to the cache.
  const DWORD total = DWORD{librarySize} + 4;
  HRESULT result = S_OK;
  // No early return here: the target still goes to the cache and is destroyed below, so a repeat
  // of the call with a larger buffer can be answered from the cache.
  if (dataCall && total > room) result = TzE_COMM_BUFFERTOOSMALL;
  // Copied while the target is alive and before the log lock is taken; the caller's buffer and the
  // cache are both filled from this copy.
  const std::vector<BYTE> bytes(static_cast<const BYTE*>(target), static_cast<const BYTE*>(target) + total);
  if (SUCCEEDED(result)) {
    AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
    if (dataCall) {
      std::memcpy(buffer, bytes.data(), total);
      as_OutputLineF("                      wTargetSize = %u bytes", static_cast<unsigned>(total));
    } else {
      *size = total;
      as_OutputLineF("                     *pSize = 0x%08x", static_cast<unsigned>(total));
    }
  }
  char server[dtl::kTargetTextBuffer] = {}, driver[dtl::kTargetTextBuffer] = {}, top[dtl::kTargetTextBuffer] = {};
  // The names are read into local buffers because they are logged after the target has been
  // destroyed.
  DtlGetTargetSrvrName(target, server);
  DtlGetTargetDrvrName(target, driver);
  DtlGetTargetTopPathString(target, top);
  // An empty top path string makes the update an empty one: the cache is emptied.
  const DWORD updated = top[0] != '\0' ? UpdateCachedTarget(bytes.data(), static_cast<WORD>(total), top)
                                       : UpdateCachedTarget(nullptr, 0, "");
  DtlDestroyTarget(target);
  // Only the address is printed here; the target itself may no longer be read.
  LogDtlCall(FormatDtlLine("DTL_DestroyTarget(0x%p)", target).c_str(), -1, kTargetLookupDtlLogBoth);
  if (updated == 0) {
    WriteLookupTexts({" Server Name from Target = " + NameOrMark(server) + "\n",
                      " Driver Name from Target = " + NameOrMark(driver) + "\n",
                      "Sollenth Path from Target = " + std::string(top) + "\n"});
    // This overrides the result, although the caller's size or buffer may already have been filled
    // above.
    if (top[0] == '\0') return TzE_COMM_DTLERROR;
  }
  return result;
}

void TraceLookupStart(const char* title, const char* path, const std::string& arguments) {
  if (GetDiagnostics() == nullptr) return;
  __timeb64 now{};
  // The time is taken before waiting for the log lock, so a busy log does not shift the stamp.
  _ftime64(&now);
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  as_OutputLineF("%s Thread ID 0x%08x at %s", title, static_cast<unsigned>(GetCurrentThreadId()),
                 StampText(now).c_str());
  as_OutputLineF("Sollenth Path String = %s", path != nullptr ? path : "<null>");
  as_OutputLine(arguments.c_str());
}

}  // namespace

// Makes a target and accepts it only when its server name, driver name and top path are all
// non-empty. On S_OK the caller owns the target and frees it with DtlDestroyTarget; on a failure
// past the argument check the target is null. The library's own error can be 0 even when the
// result is TzE_COMM_DTLERROR, as with an incomplete target, so callers must test the HRESULT.
HRESULT TzOnlineCreateTargetFromPathString(void** target, const char* path, DWORD* dtlError, DWORD flag) {
  if (target == nullptr || dtlError == nullptr || path == nullptr) return E_INVALIDARG;
  *target = nullptr;
  HRESULT result = TzE_COMM_DTLERROR;
  void* made = nullptr;
  uint32_t error = 0;
  std::vector<std::string> texts;
  try {
    made = DtlCreateTargetFromPathString(path, &error, flag);
    *dtlError = error;
    // A target returned together with an error is only logged at this point; it can still be
    // accepted below if its texts are complete.
    if (made != nullptr && error != 0) {
      texts.push_back(FormatDtlLine("Sollenth Path from Client = %s\n", path));
      texts.push_back(FormatDtlLine("DTL_CreateTargetFromPathString() - Returned Error = %u\n", error));
      texts.push_back(DtlCodeText(error) + "\n");
    }
    char server[dtl::kTargetTextBuffer] = {}, driver[dtl::kTargetTextBuffer] = {}, top[dtl::kTargetTextBuffer] = {};
    uint16_t size = 0;
    if (made != nullptr) {
      // Braced initializers are evaluated in order, so the four reads run as listed, each paired
      // with the format for its failure.
      const struct {
        uint32_t result;
        const char* format;
      } reads[] = {
          {DtlGetTargetSrvrName(made, server), "DTL_GetTargetSrvrName() - Returned Error = %d\n"},
          {DtlGetTargetDrvrName(made, driver), "DTL_GetTargetDrvrName() - Returned Error = %d\n"},
          {DtlGetTargetTopPathString(made, top), "DTL_GetTargetTopPathString() - Returned Error = %d\n"},
          {DtlGetTargetSize(made, &size), "DTL_GetTargetSize() - Returned Error = %d\n"},
      };
      // A failed read adds lines to the log but does not reject the target by itself. A failed
      // size read, for instance, still allows S_OK, and LookUpTarget reads the size again for
      // itself.
      for (const auto& read : reads) {
        if (read.result == 0) continue;
        texts.push_back(FormatDtlLine(read.format, static_cast<int>(read.result)));
        texts.push_back(DtlCodeText(read.result) + "\n");
      }
    }
    if (made != nullptr && server[0] != '\0' && driver[0] != '\0' && top[0] != '\0') {
      *target = made;
      result = S_OK;
    } else if (made != nullptr) {
      texts.push_back(FormatDtlLine("           Computer Name = %s\n", LocalComputerName().c_str()));
      texts.push_back(FormatDtlLine("Sollenth Path from Client = %s\n", path));
      texts.push_back(FormatDtlLine("DTL_CreateTargetFromPathString() - Returned Incomplete Target!\n"
                                    " Server Name from Target = %s\n Driver Name from Target = %s\n"
                                    "Sollenth Path from Target = %s\n",
                                    server, driver, top));
      texts.push_back(FormatDtlLine("sTARGET = 0x%p  Size = %u bytes\n", made, static_cast<unsigned>(size)));
      // The same 4 extra bytes as in LookUpTarget are included. A size of 0 gives an empty dump,
      // since the extent of the target is then unknown.
      const std::vector<BYTE> dump(static_cast<const BYTE*>(made), static_cast<const BYTE*>(made) + (size != 0 ? size + 4 : 0));
      // The gathered lines are written now so that they stand above the hex dump, and then cleared
      // so that the common write at the end does not repeat them.
      WriteLookupTexts(texts);
      texts.clear();
      {
        // The lock is taken afresh, since WriteLookupTexts takes and releases it on its own, and
        // the scope ends before the library is called again.
        AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
        as_OutputHexBytes(dump.data(), dump.size());
      }
      DtlDestroyTarget(made);
      // Keeps the handler below from destroying the target a second time, and lets the final log
      // line see that no target is left.
      made = nullptr;
    }
  } catch (...) {
    // Null here means that nothing was made or that it is already destroyed. Lines gathered but
    // not yet written are dropped; only the exception line is logged.
    if (made != nullptr) DtlDestroyTarget(made);
    *target = nullptr;
    WriteLookupTexts({"TzOnlineCreateTargetFromPathString() - Exception Handled!\n"});
    return TzE_COMM_NETWICK_EXCEPTION_HANDLED;
  }
  WriteLookupTexts(texts);
  // The code logged is the library's error, or -1 when there is neither a target nor an error,
  // which includes an incomplete target made without an error.
  LogDtlCall(FormatDtlLine("DTL_CreateTargetFromPathString(%s)", path).c_str(),
             made != nullptr || error != 0 ? static_cast<int>(error) : -1, kTargetLookupDtlLogBoth);
  return result;
}

// Gives the full byte count, the 4 extra bytes included, so the value can be passed on as the
// buffer size for TzOnlineGetTargetData. This call also offers the target to the cache, from which
// the data call can then be answered.
HRESULT TzOnlineGetTargetSize(const char* path, DWORD* size) {
  TraceLookupStart("TzOnlineGetTargetSize(pString, pSize) ", path,
                   FormatDtlLine("                      pSize = 0x%p", static_cast<void*>(size)));
  const HRESULT hr = LookUpTarget(path, nullptr, 0, size, false);
  TraceLookupResult(hr);
  return hr;
}

HRESULT TzOnlineGetTargetData(const char* path, BYTE* buffer, DWORD size) {
  TraceLookupStart("TzOnlineGetTargetData(pString, pByte, dwSize) ", path,
                   FormatDtlLine("                      pByte = 0x%p  dwSize = 0x%08x", static_cast<void*>(buffer),
                                 static_cast<unsigned>(size)));
  // The size pointer may be null because a data call never writes through it.
  const HRESULT hr = LookUpTarget(path, buffer, size, nullptr, true);
  TraceLookupResult(hr);
  return hr;
}
