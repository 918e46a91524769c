/*
 * Keeps a log of calls and events as nested records, and can make chosen host calls fail or give
 * scripted answers. A HostCall opens a record, checks the thread, then asks the fault table; the
 * record is closed by Return, Answer or the destructor, whichever comes first. LoggedScope does
 * the recording alone. Nesting comes from a stack of open record numbers for each thread, guarded
 * with the records by one mutex. The log and the fault table live in the single HostRuntime that
 * Runtime() returns, and the text helpers at the end give the log its notation.
 */
#include "CallLog.h"

#include <algorithm>
#include <cstdio>

#include "kpl/base/ids.h"
#include "kpl/base/utf.h"
#include "ComBase.h"
#include "XmlText.h"

namespace host {

namespace {

// Writes one member with a trailing comma, so the caller has to finish the object with a member
// written in another way.
void AppendJson(std::string& out, const char* key, const std::string& value) {
  out += '"';
  out += key;
  out += "\":\"";
  // The unsigned type matters: as signed char, UTF-8 bytes from 0x80 up would be negative and be
  // escaped as control characters. Here they pass through unchanged.
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\",";
}

struct NamedResult {
  const char* name;
  HRESULT hr;
};
// Read in both directions: HrText turns codes into these names and ParseRule turns names into
// codes, so an entry added here is both printed and accepted.
constexpr NamedResult kNamedResults[] = {
    {"S_OK", S_OK},
    {"S_FALSE", S_FALSE},
    {"E_FAIL", E_FAIL},
    {"E_NOTIMPL", E_NOTIMPL},
    {"E_NOINTERFACE", E_NOINTERFACE},
    {"E_POINTER", E_POINTER},
    {"E_ABORT", E_ABORT},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"RPC_E_DISCONNECTED", RPC_E_DISCONNECTED},
    {"RPC_E_WRONG_THREAD", RPC_E_WRONG_THREAD},
    {"NOT_FOUND", KPL_HR(0x80070490)},
};

}  // namespace

// The name that HasSubsequence, Count and Find compare with. Events carry a prefix; other kinds do
// not, so a "call" and an "entry" of the same method have equal names.
std::string CallRecord::Name() const {
  if (kind == "event") return "event " + iface + "." + method;
  return iface + "." + method;
}

// The caller must hold m_lock. The first use on a thread creates its empty stack.
std::vector<uint64_t>& CallLog::OpenOfThisThread() { return m_open[GetCurrentThreadId()]; }

int CallLog::Depth() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // Uses find, as operator[] would add an entry for a thread that has logged nothing.
  const auto open = m_open.find(GetCurrentThreadId());
  return open == m_open.end() ? 0 : static_cast<int>(open->second.size());
}

// Appends a record under the innermost open one of this thread and returns its number, which the
// caller passes to End.
uint64_t CallLog::Begin(std::string kind, std::string object, std::string iface, std::string method,
                        std::string args) {
  // End ignores kNotRecorded, so recording may be switched on or off between a Begin and its End.
  if (!m_recording.load(std::memory_order_relaxed)) return kNotRecorded;
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<uint64_t>& open = OpenOfThisThread();
  CallRecord record;
  record.seq = m_next++;
  record.parent = open.empty() ? 0 : open.back();
  record.depth = static_cast<int>(open.size());
  record.thread = GetCurrentThreadId();
  record.kind = std::move(kind);
  record.object = std::move(object);
  record.iface = std::move(iface);
  record.method = std::move(method);
  record.args = std::move(args);
  m_records.push_back(std::move(record));
  open.push_back(m_records.back().seq);
  return m_records.back().seq;
}

void CallLog::End(uint64_t seq, HRESULT hr, std::string out, bool injected, size_t sinks) {
  if (seq == kNotRecorded) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // Searched from the back, where the record of a call just finished usually lies. If Clear has
  // removed it, the result is dropped.
  for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
    if (it->seq != seq) continue;
    it->hr = hr;
    it->out = std::move(out);
    it->injected = injected;
    it->sinks = sinks;
    break;
  }
  std::vector<uint64_t>& open = OpenOfThisThread();
  auto position = std::find(open.begin(), open.end(), seq);
  // Erases up to the end of the stack, which also closes inner calls that were left open: with 4,
  // 5, 6 open, ending 5 leaves 4.
  if (position != open.end()) open.erase(position, open.end());
}

// The numbering goes on after a clear, so a late End for an old record cannot hit a new one.
void CallLog::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.clear();
  m_open.clear();
}

std::vector<std::string> CallLog::Names() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> names;
  names.reserve(m_records.size());
  for (const CallRecord& record : m_records) names.push_back(record.Name());
  return names;
}

// Whether the names occur in this order, with other records allowed in between. For records A, B,
// C the list A, C is found; for C, A the search stops after C and *missing becomes A. An empty
// list is found in any log.
bool CallLog::HasSubsequence(const std::vector<std::string>& names, std::string* missing) const {
  std::lock_guard<std::mutex> guard(m_lock);
  size_t at = 0;
  for (const CallRecord& record : m_records)
    if (at < names.size() && record.Name() == names[at]) ++at;
  if (at == names.size()) return true;
  if (missing != nullptr) *missing = names[at];
  return false;
}

size_t CallLog::Count(const std::string& name) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(),
                                           [&](const CallRecord& r) { return r.Name() == name; }));
}

// The record numbered from is itself excluded, so passing the number of one hit finds the next.
// The pointer leads into the log's own storage and does not outlive a Clear.
const CallRecord* CallLog::Find(const std::string& name, uint64_t from) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const CallRecord& record : m_records)
    if (record.seq > from && record.Name() == name) return &record;
  return nullptr;
}

// Collects direct and indirect children. One forward pass is enough because a child is numbered
// after its parent: for 3, a record 4 with parent 3 and a record 5 with parent 4 are both taken,
// while 6 with parent 0 is not.
std::vector<const CallRecord*> CallLog::Inside(uint64_t seq) const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<const CallRecord*> inside;
  std::vector<uint64_t> within = {seq};
  for (const CallRecord& record : m_records) {
    if (record.seq <= seq) continue;
    if (std::find(within.begin(), within.end(), record.parent) == within.end()) continue;
    inside.push_back(&record);
    within.push_back(record.seq);
  }
  return inside;
}

std::string CallLog::JsonLines() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::string out;
  for (const CallRecord& r : m_records) {
    out += '{';
    out += "\"seq\":" + std::to_string(r.seq) + ",\"parent\":" + std::to_string(r.parent) +
           ",\"depth\":" + std::to_string(r.depth) + ",\"thread\":" + std::to_string(r.thread) + ",";
    AppendJson(out, "kind", r.kind);
    AppendJson(out, "object", r.object);
    AppendJson(out, "interface", r.iface);
    AppendJson(out, "method", r.method);
    AppendJson(out, "args", r.args);
    AppendJson(out, "hr", HrText(r.hr));
    AppendJson(out, "out", r.out);
    // Written by hand as a bare true or false, which also ends the run of trailing commas.
    out += "\"injected\":";
    out += r.injected ? "true" : "false";
    if (r.kind == "event") out += ",\"sinks\":" + std::to_string(r.sinks);
    out += "}\n";
  }
  return out;
}

// Returns the first rule that is due for this call and counts the call against it. With nth 3 and
// times 2, matching calls 1 and 2 pass, 3 and 4 are hit, and 5 passes again.
const FaultRule* FaultTable::Match(const std::string& iface, const std::string& method, const std::string& object,
                                   const std::string& args) {
  for (FaultRule& rule : m_rules) {
    if (rule.iface != iface || rule.method != method) continue;
    // Object and argument match as substrings, and an empty one matches anything.
    if (!rule.object.empty() && object.find(rule.object) == std::string::npos) continue;
    if (!rule.argument.empty() && args.find(rule.argument) == std::string::npos) continue;
    ++rule.seen;
    // A rule that matches but is not due lets the search go on, so later rules count the same
    // call. Once a rule fires, the ones after it do not see that call.
    if (rule.seen < rule.nth) continue;
    // times 0 means no limit.
    if (rule.times != 0 && rule.failed >= rule.times) continue;
    ++rule.failed;
    return &rule;
  }
  return nullptr;
}

bool FaultTable::Refused(const std::string& object, const IID& iid) const {
  return std::any_of(m_refusals.begin(), m_refusals.end(), [&](const Refusal& r) {
    return r.iid == iid && (r.object.empty() || object.find(r.object) != std::string::npos);
  });
}

namespace {

// The out values of a scripted answer: comma-separated, a value in double quotes may hold commas.
bool SplitOuts(const std::string& text, std::vector<std::string>& outs) {
  // For example, 1,"a,b" gives the two values 1 and a,b. A quote may open only at the start of a
  // value, and there is no escape for a quote inside one.
  std::string value;
  bool quoted = false, wasQuoted = false;
  for (char c : text) {
    if (c == '"') {
      if (!quoted && !value.empty()) return false;
      quoted = !quoted;
      wasQuoted = true;
    } else if (c == ',' && !quoted) {
      outs.push_back(value);
      value.clear();
      wasQuoted = false;
    } else {
      if (wasQuoted && !quoted) return false;  // text after a closing quote
      value += c;
    }
  }
  if (quoted) return false;
  // Empty text gives no values at all, while a trailing comma adds an empty last one: 1, gives 1
  // and an empty value.
  if (!text.empty()) outs.push_back(value);
  return true;
}

// Iface.method[arg]@object#nth*times=RESULT:tail, the tail given back as it is.
bool ParseRule(const std::string& text, FaultRule& rule, std::string& tail, bool& hasTail, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = std::string(why) + ": " + text;
    return false;
  };
  // The first '=' outside the argument matcher's brackets.
  size_t equals = std::string::npos;
  // In I.M[a=1]=E_FAIL the first '=' is at depth 1 and is passed over, so the rule splits before
  // E_FAIL.
  for (size_t i = 0, depth = 0; i < text.size() && equals == std::string::npos; ++i) {
    if (text[i] == '[') ++depth;
    else if (text[i] == ']' && depth > 0) --depth;
    else if (text[i] == '=' && depth == 0) equals = i;
  }
  if (equals == std::string::npos) return fail("a rule names its result after '='");
  std::string target = text.substr(0, equals);
  std::string result = text.substr(equals + 1);
  // Split at the first colon, so the tail may hold further colons.
  const size_t colon = result.find(':');
  hasTail = colon != std::string::npos;
  if (hasTail) {
    tail = result.substr(colon + 1);
    result = result.substr(0, colon);
  }
  bool named = false;
  for (const NamedResult& n : kNamedResults)
    if (result == n.name) {
      rule.hr = n.hr;
      named = true;
    }
  if (!named) {
    char* end = nullptr;
    // Base 0 accepts decimal and 0x forms. The upper bound matters where unsigned long has 64
    // bits; the value then passes through uint32_t, so that 0x80004005 becomes the negative
    // HRESULT.
    const unsigned long value = std::strtoul(result.c_str(), &end, 0);
    if (result.empty() || end == nullptr || *end != 0 || value > 0xFFFFFFFFul) return fail("unknown result");
    rule.hr = static_cast<HRESULT>(static_cast<uint32_t>(value));
  }
  // Counts: #nth and *times, at most eight digits.
  constexpr size_t kCountDigits = 8;
  bool countTooLarge = false;
  // Reads a count and cuts it out of the target, so the two may come in either order: I.M@Axis#2*3
  // becomes I.M@Axis*3, then I.M@Axis. The first marker is taken wherever it stands. Without a
  // marker the value is left as it was.
  auto takeNumber = [&](char marker, int& value) -> bool {
    const size_t at = target.find(marker);
    if (at == std::string::npos) return true;
    size_t end = at + 1;
    while (end < target.size() && std::isdigit(static_cast<unsigned char>(target[end]))) ++end;
    if (end == at + 1) return false;
    countTooLarge = end - at - 1 > kCountDigits;
    if (countTooLarge) return false;
    value = std::stoi(target.substr(at + 1, end - at - 1));
    target.erase(at, end - at);
    return true;
  };
  if (!takeNumber('#', rule.nth) || !takeNumber('*', rule.times))
    return fail(countTooLarge ? "a count is 0 to 99999999 (#nth from 1)" : "a count is a number");
  if (rule.nth < 1) return fail("counts start at 1");
  // The object is cut off before the brackets are examined, so that the target then has to end
  // with ']'.
  const size_t atSign = target.find('@');
  if (atSign != std::string::npos) {
    rule.object = target.substr(atSign + 1);
    target.erase(atSign);
  }
  const size_t bracket = target.find('[');
  if (bracket != std::string::npos) {
    if (target.back() != ']') return fail("an argument matcher ends with ']'");
    rule.argument = target.substr(bracket + 1, target.size() - bracket - 2);
    const size_t eq = rule.argument.find('=');
    // A matcher written with a name keeps only its value: [id=7] looks for 7 in the arguments.
    if (eq != std::string::npos) rule.argument = rule.argument.substr(eq + 1);
    target.erase(bracket);
  }
  const size_t dot = target.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return fail("a rule names Interface.method");
  rule.iface = target.substr(0, dot);
  rule.method = target.substr(dot + 1);
  return true;
}

}  // namespace

// Builds in code the kind of rule ParseAnswer reads from text: a scripted answer without a limit
// on its uses.
void FaultTable::SetAnswer(std::string iface, std::string method, std::string object, HRESULT hr,
                           std::vector<std::string> outs) {
  FaultRule rule;
  rule.iface = std::move(iface);
  rule.method = std::move(method);
  rule.object = std::move(object);
  rule.hr = hr;
  rule.times = 0;
  rule.answer = true;
  rule.outs = std::move(outs);
  Add(std::move(rule));
}

// Reads a failure rule, whose tail is one error description. It is not split, so commas in it are
// plain text.
bool FaultTable::Parse(const std::string& text, FaultRule& rule, std::string* error) {
  std::string description;
  bool hasDescription = false;
  if (!ParseRule(text, rule, description, hasDescription, error)) return false;
  if (hasDescription) {
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (description.size() >= 2 && description.front() == '"' && description.back() == '"')
      description = description.substr(1, description.size() - 2);
    rule.description = kpl::Utf16FromUtf8(description);
  }
  return true;
}

bool FaultTable::ParseAnswer(const std::string& text, FaultRule& rule, std::string* error) {
  // Set before parsing, so an answer has no limit unless the text gives a *times of its own.
  rule.times = 0;
  std::string outs;
  bool hasOuts = false;
  if (!ParseRule(text, rule, outs, hasOuts, error)) return false;
  rule.answer = true;
  if (hasOuts && !SplitOuts(outs, rule.outs)) {
    if (error != nullptr) *error = "out values are separated by commas; a quoted value ends with its quote: " + text;
    return false;
  }
  return true;
}

HostRuntime& Runtime() {
  // Created on first use and shared by the whole process; C++ makes this initialisation safe
  // against concurrent first calls.
  static HostRuntime runtime;
  return runtime;
}

namespace {
// Every HostMethod a call site of the program names, noted as it starts (before any thread but the first runs).
std::vector<HostMethod>& NotedHostMethods() {
  // A function-local static exists by the time it is first needed, whatever order the program's
  // static initialisers run in.
  static std::vector<HostMethod> noted;
  return noted;
}
}  // namespace

// The constant result lets the call serve as the initialiser of a variable.
bool detail::NoteHostMethod(const HostMethod& method) {
  NotedHostMethods().push_back(method);
  return true;
}

bool IsHostInterface(std::string_view iface) {
  const std::vector<HostMethod>& noted = NotedHostMethods();
  // string_view compares the characters here, so equal names held at different addresses match.
  return std::any_of(noted.begin(), noted.end(), [&](const HostMethod& m) { return iface == m.iface; });
}

bool IsHostMethod(std::string_view iface, std::string_view method) {
  const std::vector<HostMethod>& noted = NotedHostMethods();
  return std::any_of(noted.begin(), noted.end(),
                     [&](const HostMethod& m) { return iface == m.iface && method == m.method; });
}

std::vector<std::string> HostInterfaces() {
  std::vector<std::string> names;
  for (const HostMethod& m : NotedHostMethods()) names.emplace_back(m.iface);
  // std::unique drops only neighbouring duplicates, so the names are sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> HostMethodsOf(std::string_view iface) {
  std::vector<std::string> names;
  for (const HostMethod& m : NotedHostMethods())
    if (iface == m.iface) names.emplace_back(m.method);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// After construction the call is in one of three states: free to run, failed with its record
// already ended, or scripted with the record still open for Answer.
HostCall::HostCall(std::string object, const HostMethod& name, std::string args) {
  const char* iface = name.iface;
  const char* method = name.method;
  HostRuntime& runtime = Runtime();
  // Copied because object is moved into the log, while the fault table still needs the text.
  const std::string objectText = object;
  m_seq = runtime.log.Begin("call", std::move(object), iface, method, args);
  // A uiThread of 0 turns the check off. It comes before the fault table, so a call on the wrong
  // thread does not advance the count of any rule.
  if (runtime.uiThread != 0 && GetCurrentThreadId() != runtime.uiThread) {
    m_failed = true;
    Return(RPC_E_WRONG_THREAD, "wrong thread");
    return;
  }
  if (const FaultRule* rule = runtime.faults.Match(iface, method, objectText, args)) {
    m_failed = true;
    m_hr = rule->hr;
    if (rule->answer) {
      // Ended by Answer, or by the destructor when the method takes no scripted out values.
      m_scripted = true;
      m_outs = rule->outs;
      return;
    }
    // Makes the rule's description the thread's COM error object, as a failing host method could
    // do itself.
    if (!rule->description.empty()) SetHostError(rule->description);
    runtime.log.End(m_seq, rule->hr, {}, true);
    m_ended = true;
  }
}

// Closes the record of a call that ended with neither Return nor Answer. For a scripted one, the
// log says so if the rule had out values that nobody wrote.
HostCall::~HostCall() {
  if (m_ended) return;
  if (m_scripted) Runtime().log.End(m_seq, m_hr, m_outs.empty() ? "" : "out values not taken", true);
  else Runtime().log.End(m_seq, m_hr);
}

namespace {

bool ToNumber(const std::string& text, LONG& value) {
  if (text == "TRUE" || text == "FALSE") {
    value = text == "TRUE" ? 1 : 0;
    return true;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  // The range covers signed and unsigned spellings of 32 bits: -1 and 0xFFFFFFFF both give -1.
  if (end == nullptr || *end != 0 || parsed < INT32_MIN || parsed > 0xFFFFFFFFLL) return false;
  value = static_cast<LONG>(parsed);
  return true;
}

// Writes one scripted value; its text for the log, or why it does not fit.
std::string WriteOut(const OutSlot& slot, const std::string* text) {
  // One overload for each kind of out slot. A null text means the rule gave no value for the slot,
  // which then gets zero, FALSE or a null string. A number that cannot be read leaves the caller's
  // variable alone and puts the complaint in the log.
  struct Writer {
    const std::string* text;
    std::string operator()(LONG* out) const {
      LONG value = 0;
      if (text != nullptr && !ToNumber(*text, value)) return "bad number \"" + *text + "\"";
      if (out != nullptr) *out = value;
      return Num(value);
    }
    std::string operator()(VARIANT_BOOL* out) const {
      LONG value = 0;
      if (text != nullptr && !ToNumber(*text, value)) return "bad TRUE/FALSE \"" + *text + "\"";
      if (out != nullptr) *out = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      return value != 0 ? "TRUE" : "FALSE";
    }
    std::string operator()(BSTR* out) const {
      const std::u16string value = text != nullptr ? kpl::Utf16FromUtf8(*text) : std::u16string();
      // The caller owns the string and frees it. Passing the length keeps embedded null
      // characters.
      if (out != nullptr) *out = text != nullptr ? SysAllocStringLen(value.data(), static_cast<UINT>(value.size())) : nullptr;
      return Quoted(value);
    }
    std::string operator()(ByteOut out) const {
      std::string hex;
      // Spaces are dropped, so bytes can be given in the spaced form that Hex writes, such as 01
      // ff.
      if (text != nullptr)
        for (char c : *text)
          if (c != ' ') hex += c;
      std::vector<unsigned char> bytes;
      if (!xml::FromHexBytes(hex, bytes)) return "bad bytes \"" + *text + "\"";
      if (out.size != nullptr) *out.size = static_cast<ULONG>(bytes.size());
      if (out.bytes != nullptr) *out.bytes = TaskBytes(bytes);
      return Hex(bytes.data(), bytes.size());
    }
  };
  return std::visit(Writer{text}, slot);
}

}  // namespace

// Pairs slots and scripted values by position, writes them, and returns the rule's result. The out
// values are written even when that result is a failure.
HRESULT HostCall::Answer(std::initializer_list<OutSlot> outs) {
  std::string logged;
  size_t i = 0;
  for (const OutSlot& slot : outs) {
    if (i != 0) logged += ", ";
    logged += WriteOut(slot, i < m_outs.size() ? &m_outs[i] : nullptr);
    ++i;
  }
  // Three scripted values for two slots are logged as the first two, followed by this remark.
  if (m_outs.size() > outs.size()) logged += (logged.empty() ? "" : ", ") + std::string("extra out values ignored");
  if (!m_ended) Runtime().log.End(m_seq, m_hr, logged, true);
  m_ended = true;
  return m_hr;
}

// The record takes the first ending; a later call changes m_hr but not the log.
HRESULT HostCall::Return(HRESULT hr, std::string out) {
  m_hr = hr;
  if (!m_ended) Runtime().log.End(m_seq, hr, std::move(out));
  m_ended = true;
  return hr;
}

LoggedScope::LoggedScope(const char* kind, std::string object, std::string iface, std::string method,
                         std::string args)
    : m_seq(Runtime().log.Begin(kind, std::move(object), std::move(iface), std::move(method), std::move(args))) {}

LoggedScope::~LoggedScope() {
  // A scope left without End is logged as S_OK, so a caller that has a result must pass it to End.
  if (!m_ended) Runtime().log.End(m_seq, S_OK);
}

void LoggedScope::End(HRESULT hr, size_t sinks) {
  if (!m_ended) Runtime().log.End(m_seq, hr, {}, false, sinks);
  m_ended = true;
}

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Keeps a null string apart from an empty one, which prints as a pair of quotes.
std::string Quoted(BSTR text) { return text == nullptr ? "null" : Quoted(kpl::com::BstrView(text)); }

std::string Hex(const BYTE* bytes, size_t size) {
  std::string out;
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < size && bytes != nullptr; ++i) {
    if (i != 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Gives the type number and the value as text: a VT_I4 holding 5 prints as vt3:"5". The conversion
// goes into a separate variant, and when it fails the type number stands alone.
std::string VariantText(const VARIANT& value) {
  if (value.vt == VT_BSTR) return "bstr:" + Quoted(value.bstrVal);
  CComVariant text;
  if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
    return "vt" + std::to_string(value.vt) + ":" + Quoted(text.bstrVal);
  return "vt" + std::to_string(value.vt);
}

std::string HrText(HRESULT hr) {
  for (const NamedResult& n : kNamedResults)
    if (n.hr == hr) return n.name;
  char buffer[16];
  // The hexadecimal form can be read back by ParseRule, so a result copied from the log works in a
  // rule.
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// Best effort: if the error object cannot be made, the call still fails with its code, just
// without a description.
void SetHostError(const std::u16string& description) {
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  create->SetSource(const_cast<LPOLESTR>(u"Host"));
  CComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(&info))) SetErrorInfo(0, info);
}

}  // namespace host
