// The reads a packet server makes of a controller it starts on: the hardware revision of its Identity object,
// the revision of a CIP class, and the check of the class revisions against the templates the layer holds,
// with the reload of the templates when the revision check mode asks for it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "attributes/ClassRegistry.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/StructureSizes.h"
#include "attributes/TemplateStore.h"
#include "cip/ClassRevisions.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/AttributeReplies.h"
#include "messaging/ControllerRevisions.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"

namespace {

constexpr WORD kRevisionIdentityClass = 1;
constexpr WORD kHardwareMajorMinorAttribute = 101;
constexpr WORD kHardwareSubMinorAttribute = 102;
constexpr WORD kClassRevisionAttribute = 1;
constexpr WORD kRoutedThroughClass = 126;
constexpr WORD kRoutingClass = 105;
constexpr WORD kChangeLogClass = 172;
constexpr WORD kFileManagerClass = 794;
constexpr WORD kNewChangeLogRevision = 3;
// Not a class to read from the controller: the revision stored under this number in the table is
// the check mode, one of the four values below.
constexpr WORD kRevisionModeClass = 0xFFFF;
constexpr WORD kRevisionModeOff = 0;
constexpr WORD kRevisionModeOnce = 1;
constexpr WORD kRevisionModeReload = 2;
constexpr WORD kRevisionModeTraced = 3;
constexpr BYTE kQuietLoggingFromMajor = 21;
constexpr BYTE kSingleRequestService = 0x0E;
constexpr BYTE kPathSegmentStatus = 0x04;
constexpr BYTE kDestinationUnknownStatus = 0x05;
constexpr BYTE kListErrorStatus = 0x0A;

// Marked once the table was checked against a controller; process-wide, like the table.
std::atomic<bool> gRevisionTableLoaded{false};

// Without a diagnostics object the text is dropped, so callers need no check of their own.
void RevisionLogLine(const char* text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text, true);
}

template <class... Args>
void RevisionLogLineF(const char* format, Args... args) {
  // Text beyond 255 characters is cut by snprintf, not written past the buffer.
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  RevisionLogLine(line);
}

// The outcome for one class. A revision of 0 means that none was obtained, and the comparisons
// further down skip such entries.
struct ClassRead {
  WORD classId = 0;
  WORD revision = 0;
  HRESULT result = S_OK;
};

}  // namespace

// Passing false makes the next check in the once and traced modes read the classes again.
void MarkRevisionTableLoaded(bool loaded) { gRevisionTableLoaded = loaded; }
bool IsRevisionTableLoaded() { return gRevisionTableLoaded.load(); }

// The first call reads the controller and stores the outcome; later calls answer from the stored
// values, failures included. If the message handle cannot be created, the status stays
// undetermined and the next call tries again. Once communication is on, outputs hold 1 unless the
// read succeeded.
HRESULT TzASAPacketServerBase::GetHardwareRevision(BYTE* major, BYTE* minor, DWORD* subMinor) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 1;
  if (subMinor != nullptr) *subMinor = 1;
  // The attribute read goes through the derived server class, so another kind of server gets
  // E_NOTIMPL with its outputs at 1.
  auto* server = dynamic_cast<TzASAPacketServer*>(this);
  if (server == nullptr) return E_NOTIMPL;
  const bool readNow = hardwareStatus_ == TzE_NOTDETERMINED;
  if (readNow) {
    TzMsgHandle* handle = nullptr;
    TzASAInternalObjectID* objectId = nullptr;
    HRESULT result = CreateMsgHandle(&handle);
    if (result != S_OK) return result;
    result = CreateObjectID(&objectId);
    if (result == S_OK) result = objectId->SetClass(kRevisionIdentityClass);
    if (result == S_OK) result = objectId->SetInstance(1);
    // The first word is the number of attribute ids that follow, so it must change with the list.
    WORD list[] = {2, kHardwareMajorMinorAttribute, kHardwareSubMinorAttribute};
    if (result == S_OK) result = server->GetAttributeList(handle, objectId, list, true);
    TzHardwareRevision found;
    const std::vector<BYTE> data = ReplyDataOf(handle);
    if (result == S_OK && ReadHardwareRevisionReply(data.data(), data.size(), &found)) {
      hardwareMajor_ = found.major;
      hardwareMinor_ = found.minor;
      hardwareSubMinor_ = found.subMinor;
      hardwareStatus_ = S_OK;
    } else {
      // Only a cancelled request keeps its own code; a time-out, for example, is stored as
      // TzE_BADREPLY.
      hardwareStatus_ = result == TzE_COMM_CANCELLED ? TzE_COMM_CANCELLED : TzE_BADREPLY;
    }
    delete objectId;
    handle->Release();
  }
  if (hardwareStatus_ != S_OK) {
    RevisionLogLine("Hardware Device Information not available!");
    return hardwareStatus_;
  }
  if (major != nullptr) *major = hardwareMajor_;
  if (minor != nullptr) *minor = hardwareMinor_;
  if (subMinor != nullptr) *subMinor = hardwareSubMinor_;
  if (!readNow) RevisionLogLine("");
  RevisionLogLineF("%-25s      %3u", "Hardware Major Revision", unsigned{hardwareMajor_});
  RevisionLogLineF("%-25s      %3u", "Hardware Minor Revision", unsigned{hardwareMinor_});
  RevisionLogLineF("%-18s      %10u", "Sub Minor Revision", static_cast<unsigned>(hardwareSubMinor_));
  return S_OK;
}

// Reads attribute 1 of the class and compares it with the revision table. *revision is also filled
// when the comparison fails, so a caller can get TzE_UNEXPECTED together with the revision that
// caused it.
HRESULT TzASAPacketServer::CheckClassRevision(WORD classId, WORD* revision) {
  if (!oa_IsClassRegistered(classId)) return TzE_NOTEMPLATE;
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  TzASAInternalObjectID* objectId = nullptr;
  result = CreateObjectID(&objectId);
  // Class 126 needs a longer sequence on the same object id: class 105, instance 1, then class
  // 126, instance 0. The order of the calls matters.
  if (result == S_OK && classId == kRoutedThroughClass) {
    result = objectId->SetClass(kRoutingClass);
    if (result == S_OK) result = objectId->SetInstance(1);
  }
  if (result == S_OK) result = objectId->SetClass(classId);
  // In CIP, instance 0 addresses the class itself, where attribute 1 is the class revision.
  if (result == S_OK) result = objectId->SetInstance(0);
  WORD list[] = {1, kClassRevisionAttribute};
  if (result == S_OK) result = GetAttributeList(handle, objectId, list, true);
  const TzMsgRecord* r = handle->Record();
  // A time-out of a request that went out with the single-attribute service gets another code, so
  // it does not end the series of reads in CheckControllerRevisions as TzE_COMM_TIMEOUT would.
  if (result == TzE_COMM_TIMEOUT && r != nullptr && r->SendBuf != nullptr && r->SendSize != 0 &&
      r->SendBuf[0] == kSingleRequestService)
    result = TzE_COMM_SERVER1540;
  if (result == TzE_COMM_CIPERROR) {
    // A controller without the class: the path ends nowhere, for the request or for its one attribute.
    BYTE general = 0;
    handle->GetGeneralStatus(&general);
    const std::vector<BYTE> data = ReplyDataOf(handle);
    // The list reply holds a count word, the attribute id word and then the status, so data[4] is
    // the low byte of the first entry's status. With general status 0x0A and data 01 00 01 00 05
    // 00 it is 5, and the result becomes E_FAIL. Other CIP errors keep their code and end the
    // series of reads.
    const BYTE entryStatus = general == kListErrorStatus && data.size() > 4 ? data[4] : 0;
    if (general == kDestinationUnknownStatus || general == kPathSegmentStatus ||
        entryStatus == kDestinationUnknownStatus || entryStatus == kPathSegmentStatus)
      result = E_FAIL;
  }
  if (result == S_OK) {
    const std::vector<BYTE> data = ReplyDataOf(handle);
    WORD read = 0;
    if (!FirstListValueWord(data.data(), data.size(), kClassRevisionAttribute, &read)) {
      result = TzE_BADREPLY;
    } else {
      // A revision of 0 is not handed out, but it is still compared below.
      if (read != 0 && revision != nullptr) *revision = read;
      const WORD expected = as_GetClassRevision(classId);
      // With 3 expected, 2 fails and 4 passes, unless the class requires the exact revision; then
      // only 3 passes.
      if (read < expected || (as_IsExactRevisionRequired(classId) != 0 && read != expected)) result = TzE_UNEXPECTED;
    }
  }
  delete objectId;
  handle->Release();
  // Every failure is answered: a revision that could not be read is never taken for a good one.
  return result;
}

HRESULT TzASAPacketServer::CheckControllerRevisions(BOOL* newChangeLog, BOOL* newFileSystem) {
  // The change log and file manager classes decide the record formats.
  WORD fileManagerRead = 0;
  for (const WORD classId : {kChangeLogClass, kFileManagerClass}) {
    const WORD effective = as_GetClassRevision(classId);
    const WORD builtIn = as_GetBuiltInClassRevision(classId, TRUE);
    WORD read = 0;
    const HRESULT checked = CheckClassRevision(classId, &read);
    // The table takes the controller's revision, but not above the built-in one: read 5 with 4
    // built in stores 4. A revision reported with TzE_UNEXPECTED is used too, since adapting to it
    // is the purpose here.
    if (checked != TzE_COMM_TIMEOUT && checked != TzE_COMM_CIPERROR && read != 0 && read != effective)
      as_SetAutoClassRevision(classId, std::min(read, builtIn));
    if (classId == kFileManagerClass) fileManagerRead = read;
  }
  // Fetched again because the loop may have just changed the table.
  const WORD changeLogRevision = as_GetClassRevision(kChangeLogClass);
  newChangeLog_ = changeLogRevision >= kNewChangeLogRevision ? 1 : 0;
  const WORD fileManagerRevision = as_GetClassRevision(kFileManagerClass);
  std::string firmwareText;
  bool newFiles = false;
  if (fileManagerRead != 0) {
    DWORD subMinor = 1;
    // The sub minor revision is asked for only at file manager revision 3. The result can be
    // ignored, since subMinor stays 1 on failure.
    if (fileManagerRevision == kNewChangeLogRevision) GetHardwareRevision(nullptr, nullptr, &subMinor);
    newFiles = DecideNewFileSystem(fileManagerRevision, identity_, subMinor, &firmwareText);
  }
  newFileSystem_ = newFiles ? 1 : 0;
  if (newChangeLog != nullptr) *newChangeLog = newChangeLog_ != 0 ? TRUE : FALSE;
  if (newFileSystem != nullptr) *newFileSystem = newFileSystem_ != 0 ? TRUE : FALSE;
  RevisionLogLineF(newChangeLog_ != 0
                       ? "\r\nUsing new change log record format for V16 and later. Software CIP Object Revision is %u\r\n"
                       : "\r\nUsing old change log record format for V15 and prior. Software CIP Object Revision is %u\r\n",
                   unsigned{changeLogRevision});
  RevisionLogLineF(newFiles ? "\r\nUsing new file manager system for V16 and later. Software CIP Object Revision is %u %s\r\n"
                            : "\r\nUsing old file manager system for V15 and prior. Software CIP Object Revision is %u %s\r\n",
                   unsigned{fileManagerRevision}, firmwareText.c_str());

  const WORD mode = as_GetClassRevision(kRevisionModeClass);
  if (mode == kRevisionModeOff) return S_OK;
  // In these two modes one finished check serves the whole process, for other controllers as well.
  // The reload mode does not stop here, as it must compare each time.
  if ((mode == kRevisionModeOnce || mode == kRevisionModeTraced) && IsRevisionTableLoaded()) {
    if (mode == kRevisionModeTraced) {
      RevisionLogLine("");
      RevisionLogLine("Revision Table is Already Loaded...");
      as_DumpClassRevisionTable();
      RevisionLogLine("");
    }
    return S_OK;
  }
  WORD listed[kClassRevisionRows] = {};
  as_ListRevisionClasses(listed);
  std::vector<ClassRead> reads;
  for (const WORD classId : listed) {
    if (classId == 0) break;
    if (classId != kRevisionModeClass) reads.push_back(ClassRead{classId, 0, S_OK});
  }
  const size_t listedCount = static_cast<size_t>(std::find(std::begin(listed), std::end(listed), WORD{0}) - listed);
  // The list ends at its first 0. If there is none, the search yields kClassRevisionRows and the
  // list is refused.
  if (listedCount >= kClassRevisionRows) return TzE_UNEXPECTED;

  TzASADiagnostics* log = GetDiagnostics();
  const bool quiet = identity_.majorRevision >= kQuietLoggingFromMajor && log != nullptr;
  // Reads every class; a time-out or a CIP error ends the reads and is answered.
  auto readAll = [&](bool quietReads) -> HRESULT {
    // The loop below leaves by break rather than return, so that logging is switched on again
    // after an early stop.
    if (quietReads && log != nullptr) log->LoggingOff();
    HRESULT stop = S_OK;
    for (ClassRead& read : reads) {
      read.revision = 0;
      read.result = CheckClassRevision(read.classId, &read.revision);
      if (read.result == TzE_COMM_TIMEOUT || read.result == TzE_COMM_CIPERROR) {
        stop = read.result;
        break;
      }
    }
    if (quietReads && log != nullptr) log->LoggingOn();
    return stop;
  };
  const HRESULT stopped = readAll(quiet);
  // The table is not marked as loaded here, so the next call starts the check afresh.
  if (stopped != S_OK) return stopped;
  RevisionLogLine("");
  HRESULT working = S_OK;
  for (const ClassRead& read : reads) {
    // A missing template is only traced, and E_FAIL, a class the controller lacks, passes
    // silently. Only TzE_UNEXPECTED changes the outcome of this first pass.
    if (read.result == TzE_NOTEMPLATE) RevisionLogLineF("Class %03u missing ADF Template!", unsigned{read.classId});
    if (read.result == TzE_UNEXPECTED) working = TzE_UNEXPECTED;
  }

  if (mode == kRevisionModeReload) {
    const bool allAsExpected = std::all_of(reads.begin(), reads.end(), [](const ClassRead& read) {
      return read.revision == 0 || read.revision == as_GetClassRevision(read.classId);
    });
    if (IsRevisionTableLoaded() && allAsExpected) return S_OK;
    // The controller's revisions go into the table before the objects are registered again. Unlike
    // the two classes at the start, they are not limited to the built-in revision here.
    for (const ClassRead& read : reads)
      if (read.revision != 0) as_SetAutoClassRevision(read.classId, read.revision);
    RevisionLogLine("");
    RevisionLogLine("Auto Loading Revision Table...");
    RevisionLogLine("");
    // Clearing and registering happen under one lock, so a thread that takes the same lock does
    // not meet half-empty tables. The lock ends before the second reads. When a reload is not
    // allowed, the verification and those reads still follow.
    if (MayReloadRevisionTable(*this)) {
      AsLockGuard libraryData(AsLockGuard::Which::LibraryData);
      oa_ClearClassRegistry();
      ap_ClearTemplateTable();
      oa_RegisterControllerObjects();
    }
    oa_VerifyAllClassTemplates(&oa_CheckClassStructureSizes);
    // The first verdict was made against the old table, so it is dropped and the classes are
    // judged anew.
    working = S_OK;
    const HRESULT again = readAll(log != nullptr);
    if (again == TzE_COMM_TIMEOUT) return TzE_COMM_TIMEOUT;
    for (const ClassRead& read : reads) {
      // Stricter than the first pass: the first result other than S_OK or a missing template
      // decides, E_FAIL included.
      if (read.result != S_OK && read.result != TzE_NOTEMPLATE) {
        working = read.result;
        break;
      }
    }
    if (again != S_OK && working == S_OK) working = again;
  }

  if (working == TzE_UNEXPECTED) {
    as_DumpClassRevisionTable();
    for (const ClassRead& read : reads) {
      // Separates a mismatch that cannot be worked with from one that is only too old. With 3 in
      // the table, reading 4 where the exact revision is required turns the answer into
      // TzE_NOTEMPLATE; reading 2 without that requirement leaves TzE_UNEXPECTED.
      const bool incompatible = as_IsExactRevisionRequired(read.classId) != 0 && read.revision != 0 &&
                                read.revision != as_GetClassRevision(read.classId);
      RevisionLogLineF("CIP Class %u Object Revision is %u %s", unsigned{read.classId}, unsigned{read.revision},
                       incompatible ? "and is Incompatible!" : "");
      if (incompatible) working = TzE_NOTEMPLATE;
    }
  } else if (working != S_OK) {
    // Only the second pass of the reload mode leads here, as the first pass sets no other failure.
    if (working != TzE_COMM_TIMEOUT) MarkRevisionTableLoaded(true);
    return working;
  } else {
    // Lower revisions have already given TzE_UNEXPECTED, so a nonzero difference at this point
    // means a higher one, such as 4 read with 3 expected. That earns a warning but still counts as
    // success.
    std::vector<const ClassRead*> newer;
    for (const ClassRead& read : reads)
      if (read.revision != 0 && read.revision != as_GetClassRevision(read.classId)) newer.push_back(&read);
    if (!newer.empty()) {
      as_DumpClassRevisionTable();
      for (const ClassRead* read : newer)
        RevisionLogLineF("WARNING:  CIP Class %u Object Revision is %u and is Newer than Expected!",
                         unsigned{read->classId}, unsigned{read->revision});
      MarkRevisionTableLoaded(true);
      return S_OK;
    }
    // The table is dumped after a clean match only in the reload and traced modes.
    if (mode != kRevisionModeReload && mode != kRevisionModeTraced) {
      MarkRevisionTableLoaded(true);
      return S_OK;
    }
    as_DumpClassRevisionTable();
  }
  RevisionLogLine("");
  // The mark means that the check was carried out, not that it passed: TzE_UNEXPECTED and
  // TzE_NOTEMPLATE set it too.
  if (working != TzE_COMM_TIMEOUT) MarkRevisionTableLoaded(true);
  return working;
}
