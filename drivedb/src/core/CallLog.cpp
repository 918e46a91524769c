/*
 * Decides which calls are to fail on purpose and keeps a compact log of the calls made. FaultRules
 * compares a call record with its rules in the order they were added and uses up those with a
 * limited count. CallLog stores class and operation names as numbers and packs all arguments into
 * one string; queries filter on the packed form and unpack only the records they return.
 */
#include "core/CallLog.h"

#include <algorithm>

namespace drivedb {

// Ids keep counting up through Remove and Clear, so an old id never comes to mean a newer rule.
int FaultRules::Add(const FaultRule& rule) {
  rules_.push_back(Entry{nextId_, rule});
  return nextId_++;
}

void FaultRules::Remove(int id) {
  rules_.erase(std::remove_if(rules_.begin(), rules_.end(), [id](const Entry& e) { return e.id == id; }),
               rules_.end());
}

void FaultRules::Clear() {
  rules_.clear();
  creations_.clear();
}

// The first rule that fires ends the search, so later rules neither apply to that call nor count
// it. When none fires, a default decision is returned.
FaultDecision FaultRules::Match(const CallRecord& call) {
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    const FaultRule& rule = it->rule;
    if (rule.objectClass != "*" && rule.objectClass != call.objectClass) continue;
    if (rule.operation != "*" && rule.operation != call.operation) continue;
    if (rule.thread != 0 && rule.thread != call.thread) continue;
    if (rule.outsideBracketOnly && call.bracketDepth > 0) continue;
    // An argument index that is negative or past the inputs means no match, and a rule without
    // argument conditions matches whatever the inputs are.
    const bool argumentsMatch = std::all_of(rule.argEquals.begin(), rule.argEquals.end(), [&](const auto& arg) {
      return arg.first >= 0 && static_cast<size_t>(arg.first) < call.inputs.size() &&
             call.inputs[static_cast<size_t>(arg.first)] == arg.second;
    });
    if (!argumentsMatch) continue;
    // Counted before the nth test: with nth 3, the first two matching calls are counted and passed
    // on to later rules, the third fires, and the fourth does not.
    ++it->seen;
    if (rule.nth != 0 && it->seen != rule.nth) continue;
    // Copied out before the erase below, which would leave the reference to the rule dangling.
    FaultDecision decision{it->id, rule.hr, rule.applySideEffect, rule.delayMs, rule.hold};
    // With times 2, the first firing leaves 1 and the second removes the rule; a rule whose times
    // starts at 0 stays. The erase invalidates the iterator, hence the return straight after it.
    if (it->rule.times > 0 && --it->rule.times == 0) rules_.erase(it);
    return decision;
  }
  return {};
}

void FaultRules::FailCreation(const CLSID& clsid, HRESULT hr, int times) {
  creations_.push_back(CreationFailure{clsid, hr, times});
}

// S_OK means that no failure is waiting. Several entries for one class are used in the order
// added, and an entry with times 0 is never used up, so it hides those behind it.
HRESULT FaultRules::TakeCreationFailure(const CLSID& clsid) {
  for (auto it = creations_.begin(); it != creations_.end(); ++it) {
    if (it->clsid != clsid) continue;
    const HRESULT hr = it->hr;
    if (it->times > 0 && --it->times == 0) creations_.erase(it);
    return hr;
  }
  return S_OK;
}

namespace {

// The bytes PackText adds for `text`.
size_t PackedSize(const std::string& text) {
  // One length byte, plus one for each further 7 bits: a text of 300 bytes needs 2 + 300.
  size_t bytes = 1;
  for (size_t length = text.size(); length >= 0x80; length >>= 7) ++bytes;
  return bytes + text.size();
}

// The length goes first, 7 bits at a time from the low end, with the high bit set while more
// follow: 300 becomes 0xAC 0x02. An empty text still adds a zero byte, so it is not lost as an
// argument.
void PackText(std::string& into, const std::string& text) {
  for (size_t length = text.size();; length >>= 7) {
    const auto low = static_cast<unsigned char>(length & 0x7f);
    if (length < 0x80) {
      into += static_cast<char>(low);
      break;
    }
    into += static_cast<char>(low | 0x80);
  }
  into += text;
}

// The next text packed at `at`, which moves past it.
std::string UnpackText(const std::string& from, size_t& at) {
  size_t length = 0;
  for (unsigned shift = 0; at < from.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(from[at++]);
    length |= static_cast<size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) break;
  }
  // A length beyond the remaining bytes is cut to what is there, and the position moves by the
  // bytes actually taken, so it never passes the end.
  std::string text = from.substr(at, length);
  at += text.size();
  return text;
}

}  // namespace

uint32_t CallLog::NameNumber(const std::string& name) {
  // A new name gets the current size of the list as its number, which is the index it is stored at
  // in the next step; Unpack relies on the two agreeing.
  const auto [at, added] = nameNumbers_.try_emplace(name, static_cast<uint32_t>(names_.size()));
  if (added) names_.push_back(name);
  return at->second;
}

std::optional<uint32_t> CallLog::FindName(std::string_view name) const {
  const auto at = nameNumbers_.find(name);
  if (at == nameNumbers_.end()) return std::nullopt;
  return at->second;
}

// Besides the call's own sequence number, this stores the log's current counter as the mark, which
// CallsAfter searches by.
void CallLog::Append(const CallRecord& record) {
  Packed packed{record.sequence,
                sequence_,
                record.timeMs,
                record.thread,
                record.objectId,
                record.hr,
                record.injectedRule,
                record.bracketDepth,
                record.suppressErrors,
                record.assumeDefault,
                NameNumber(record.objectClass),
                NameNumber(record.operation),
                static_cast<uint32_t>(record.inputs.size()),
                record.sideEffectApplied,
                {}};
  size_t bytes = 0;
  for (const std::string& input : record.inputs) bytes += PackedSize(input);
  for (const std::string& output : record.outputs) bytes += PackedSize(output);
  packed.arguments.reserve(bytes);
  // Inputs must come before outputs: only the number of inputs is stored, and Unpack takes
  // whatever follows them as outputs.
  for (const std::string& input : record.inputs) PackText(packed.arguments, input);
  for (const std::string& output : record.outputs) PackText(packed.arguments, output);
  records_.push_back(std::move(packed));
}

CallRecord CallLog::Unpack(const Packed& packed) const {
  CallRecord record;
  record.sequence = packed.sequence;
  record.timeMs = packed.timeMs;
  record.thread = packed.thread;
  record.objectClass = names_[packed.objectClass];
  record.objectId = packed.objectId;
  record.operation = names_[packed.operation];
  record.hr = packed.hr;
  record.injectedRule = packed.injectedRule;
  record.sideEffectApplied = packed.sideEffectApplied;
  record.bracketDepth = packed.bracketDepth;
  record.suppressErrors = packed.suppressErrors;
  record.assumeDefault = packed.assumeDefault;
  size_t at = 0;
  for (uint32_t input = 0; input < packed.inputCount; ++input)
    record.inputs.push_back(UnpackText(packed.arguments, at));
  while (at < packed.arguments.size()) record.outputs.push_back(UnpackText(packed.arguments, at));
  return record;
}

std::vector<CallRecord> CallLog::Calls(std::string_view operation) const {
  std::vector<CallRecord> calls;
  // An empty operation selects every record. A name that was never logged has no number, so the
  // answer is empty without a scan.
  const std::optional<uint32_t> wanted = operation.empty() ? std::nullopt : FindName(operation);
  if (!operation.empty() && !wanted) return calls;
  for (const Packed& record : records_)
    if (!wanted || record.operation == *wanted) calls.push_back(Unpack(record));
  return calls;
}

std::vector<CallRecord> CallLog::CallsAfter(uint64_t after, std::string_view operation) const {
  std::vector<CallRecord> calls;
  const std::optional<uint32_t> wanted = operation.empty() ? std::nullopt : FindName(operation);
  if (!operation.empty() && !wanted) return calls;
  // Records logged with a mark at or below `after` were logged before call `after` began: none of them began
  // after it.
  const auto first = std::upper_bound(records_.begin(), records_.end(), after,
                                      [](uint64_t mark, const Packed& packed) { return mark < packed.mark; });
  // The sequence is still tested for each record: with 10 as the limit, call 9 logged at mark 12
  // passes the search although it began earlier.
  for (auto record = first; record != records_.end(); ++record)
    if (record->sequence > after && (!wanted || record->operation == *wanted)) calls.push_back(Unpack(*record));
  return calls;
}

// Records and names must go together, as the records hold indexes into the names. The sequence
// counter is left alone, so a limit taken earlier for CallsAfter keeps its meaning.
void CallLog::Clear() {
  records_.clear();
  names_.clear();
  nameNumbers_.clear();
}

}  // namespace drivedb
