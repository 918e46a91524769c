// The host's record of every call made on its objects, every event it fires and every entry call it makes on a
// plug-in, with the nesting depth at which each happened; and the fault table that lets a test (or drivehost
// --fault) make a chosen call fail. Every host method passes through HostCall, which does both.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kpl/com.h"

namespace host {

struct CallRecord {
  uint64_t seq = 0;
  uint64_t parent = 0;  // the record of the call or event this one happened inside, 0 at top level
  int depth = 0;
  DWORD thread = 0;
  std::string kind;     // "call", "event", "entry" (host calls a plug-in), "ui"
  std::string object;   // "module Drive1 #3", "connection 0 of Drive1", ...
  std::string iface;
  std::string method;
  std::string args;
  HRESULT hr = S_OK;
  std::string out;
  bool injected = false;
  size_t sinks = 0;     // events: sinks called
  // "IModule.get_UserName", "event DPSModuleExtensionEvents.2", ...
  std::string Name() const;
};

// Calls refused because they came from another thread are logged too, so the log takes a lock; each thread
// nests its records only inside its own open calls. The log records only while asked to (a test that reads
// it, drivehost --call-log or show --calls): a project of many modules makes hundreds of calls per module.
class CallLog {
 public:
  static constexpr uint64_t kNotRecorded = 0;
  // From now on calls are recorded (or no longer); what was recorded stays until Clear.
  void SetRecording(bool on) { m_recording.store(on, std::memory_order_relaxed); }
  bool Recording() const { return m_recording.load(std::memory_order_relaxed); }
  // The record's sequence number, or kNotRecorded while the log does not record.
  uint64_t Begin(std::string kind, std::string object, std::string iface, std::string method, std::string args);
  void End(uint64_t seq, HRESULT hr, std::string out = {}, bool injected = false, size_t sinks = 0);
  void Clear();

  // Read while no other thread logs.
  const std::vector<CallRecord>& Records() const { return m_records; }
  // The calling thread's nesting depth.
  int Depth() const;
  // Names in order (CallRecord::Name).
  std::vector<std::string> Names() const;
  // Whether `names` occur in this order (not necessarily adjacent); on failure *missing names the first not found.
  bool HasSubsequence(const std::vector<std::string>& names, std::string* missing = nullptr) const;
  size_t Count(const std::string& name) const;
  // The first record with that name (after `from`), or null.
  const CallRecord* Find(const std::string& name, uint64_t from = 0) const;
  // The records made inside `seq` (at any depth).
  std::vector<const CallRecord*> Inside(uint64_t seq) const;
  // One JSON object a line.
  std::string JsonLines() const;

 private:
  std::vector<uint64_t>& OpenOfThisThread();

  std::atomic<bool> m_recording{false};
  mutable std::mutex m_lock;
  std::vector<CallRecord> m_records;
  std::map<DWORD, std::vector<uint64_t>> m_open;  // per thread
  uint64_t m_next = 1;
};

// A failure to inject: calls of iface.method on objects whose description contains `object` and whose argument
// text contains `argument` (empty: any); the nth matching call fails, and `times` matches from there (0: all).
// A scripted answer (`answer`) does not fail: the call returns `hr` with `outs`, the texts of its out values
// in the order of the method's out parameters (a number, TRUE/FALSE, a text, or bytes as hex pairs).
struct FaultRule {
  std::string iface;
  std::string method;
  std::string object;
  std::string argument;
  int nth = 1;
  int times = 1;
  HRESULT hr = E_FAIL;
  std::u16string description;
  bool answer = false;
  std::vector<std::string> outs;
  int seen = 0;
  int failed = 0;
};

class FaultTable {
 public:
  void Add(FaultRule rule) { m_rules.push_back(std::move(rule)); }
  // Every matching call returns `hr` with the out values `outs` instead of running.
  void SetAnswer(std::string iface, std::string method, std::string object, HRESULT hr, std::vector<std::string> outs);
  // QueryInterface for `iid` on objects whose description contains `object` answers E_NOINTERFACE.
  void Refuse(std::string object, const IID& iid) { m_refusals.push_back({std::move(object), iid}); }
  void Clear() {
    m_rules.clear();
    m_refusals.clear();
  }
  // The rule that fails this call, if any (its counters advance).
  const FaultRule* Match(const std::string& iface, const std::string& method, const std::string& object,
                         const std::string& args);
  bool Refused(const std::string& object, const IID& iid) const;
  // Parses the command-line form  Iface.method[arg]@object#nth*times=HRESULT:"description"  (every part
  // after the method optional; HRESULT as 0x... or a name such as E_FAIL). False for a malformed text.
  static bool Parse(const std::string& text, FaultRule& rule, std::string* error);
  // The same form for a scripted answer, with out values instead of a description:
  //   Iface.method[arg]@object#nth*times=HRESULT:value,value,...   (a value in double quotes may hold commas;
  // without *times every matching call is answered).
  static bool ParseAnswer(const std::string& text, FaultRule& rule, std::string* error);

 private:
  struct Refusal {
    std::string object;
    IID iid;
  };
  std::vector<FaultRule> m_rules;
  std::vector<Refusal> m_refusals;
};

// The process-wide log and fault table, and the thread host objects belong to.
struct HostRuntime {
  CallLog log;
  FaultTable faults;
  DWORD uiThread = 0;
};
HostRuntime& Runtime();

// Where a scripted answer writes its out values; bytes come as a size and a CoTaskMemAlloc buffer.
struct ByteOut {
  ULONG* size;
  BYTE** bytes;
};
using OutSlot = std::variant<LONG*, VARIANT_BOOL*, BSTR*, ByteOut>;

// A host method by the names the call log gives it ("IModule", "get_UserName"). Each call site names its method
// with HOST_METHOD, which notes it among the host's methods as the program starts, so that a fault or an answer
// for a method no host object has can be refused before it would silently match nothing.
struct HostMethod {
  const char* iface;
  const char* method;
};
// Whether a host object logs calls of `iface` (of its `method`, when given).
bool IsHostInterface(std::string_view iface);
bool IsHostMethod(std::string_view iface, std::string_view method);
// The interfaces the host's objects log calls of, and the methods of one, each sorted.
std::vector<std::string> HostInterfaces();
std::vector<std::string> HostMethodsOf(std::string_view iface);

namespace detail {
template <size_t N>
struct NameLiteral {
  constexpr NameLiteral(const char (&name)[N]) {  // NOLINT: a literal stands for it at each call site
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  char text[N];
};
bool NoteHostMethod(const HostMethod& method);
template <NameLiteral Iface, NameLiteral Method>
struct KnownHostMethod {
  static constexpr HostMethod name{Iface.text, Method.text};
  static inline const bool noted = NoteHostMethod(name);
};
}  // namespace detail

// The HostMethod of a call site, noted among the host's methods: HOST_METHOD("IModule", "get_UserName").
#define HOST_METHOD(iface, method)                                             \
  (static_cast<void>(::host::detail::KnownHostMethod<iface, method>::noted), \
   ::host::detail::KnownHostMethod<iface, method>::name)

// One host call: logs it on entry, answers an injected failure, a scripted answer or a wrong-thread call, logs
// the result.
//   HostCall call(Describe(), HOST_METHOD("IModule", "get_UserName"));
//   if (call.Scripted()) return call.Answer({name});    (methods whose out values can be scripted)
//   if (call.Failed()) return call.Result();
//   ...
//   return call.Return(S_OK, Quoted(name));
// A method that does not take scripted out values answers a scripted call with its result alone.
class HostCall {
 public:
  HostCall(std::string object, const HostMethod& method, std::string args = {});
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

  // True when the call is answered without running: injected failure or wrong thread.
  bool Failed() const { return m_failed; }
  HRESULT Result() const { return m_hr; }
  HRESULT Return(HRESULT hr, std::string out = {});
  bool Scripted() const { return m_scripted; }
  // Writes the scripted out values to `outs` (missing ones stay 0, FALSE, null or empty), logs them and
  // returns the scripted result.
  HRESULT Answer(std::initializer_list<OutSlot> outs);

 private:
  uint64_t m_seq = 0;
  bool m_scripted = false;
  std::vector<std::string> m_outs;
  bool m_failed = false;
  bool m_ended = false;
  HRESULT m_hr = S_OK;
};

// Records an event or an entry call around a block: the records made inside nest under it.
class LoggedScope {
 public:
  LoggedScope(const char* kind, std::string object, std::string iface, std::string method, std::string args = {});
  ~LoggedScope();
  void End(HRESULT hr, size_t sinks = 0);
  uint64_t Seq() const { return m_seq; }

 private:
  uint64_t m_seq;
  bool m_ended = false;
};

// Argument texts for the log.
std::string Quoted(std::u16string_view text);
std::string Quoted(BSTR text);
std::string Hex(const BYTE* bytes, size_t size);
std::string VariantText(const VARIANT& value);
std::string HrText(HRESULT hr);
// Sets the thread's error information (source "Host") with `description`.
void SetHostError(const std::u16string& description);

}  // namespace host
