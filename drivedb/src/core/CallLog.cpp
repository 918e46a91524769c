#include "core/CallLog.h"

#include <algorithm>

namespace drivedb {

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

FaultDecision FaultRules::Match(const CallRecord& call) {
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    const FaultRule& rule = it->rule;
    if (rule.objectClass != "*" && rule.objectClass != call.objectClass) continue;
    if (rule.operation != "*" && rule.operation != call.operation) continue;
    if (rule.thread != 0 && rule.thread != call.thread) continue;
    if (rule.outsideBracketOnly && call.bracketDepth > 0) continue;
    const bool argumentsMatch = std::all_of(rule.argEquals.begin(), rule.argEquals.end(), [&](const auto& arg) {
      return arg.first >= 0 && static_cast<size_t>(arg.first) < call.inputs.size() &&
             call.inputs[static_cast<size_t>(arg.first)] == arg.second;
    });
    if (!argumentsMatch) continue;
    ++it->seen;
    if (rule.nth != 0 && it->seen != rule.nth) continue;
    FaultDecision decision{it->id, rule.hr, rule.applySideEffect, rule.delayMs, rule.hold};
    if (it->rule.times > 0 && --it->rule.times == 0) rules_.erase(it);
    return decision;
  }
  return {};
}

void FaultRules::FailCreation(const CLSID& clsid, HRESULT hr, int times) {
  creations_.push_back(CreationFailure{clsid, hr, times});
}

HRESULT FaultRules::TakeCreationFailure(const CLSID& clsid) {
  for (auto it = creations_.begin(); it != creations_.end(); ++it) {
    if (it->clsid != clsid) continue;
    const HRESULT hr = it->hr;
    if (it->times > 0 && --it->times == 0) creations_.erase(it);
    return hr;
  }
  return S_OK;
}

void CallLog::Append(CallRecord record) {
  records_.push_back(std::move(record));
  marks_.push_back(sequence_);
}

std::vector<CallRecord> CallLog::Calls(std::string_view operation) const {
  std::vector<CallRecord> calls;
  for (const CallRecord& record : records_)
    if (operation.empty() || record.operation == operation) calls.push_back(record);
  return calls;
}

std::vector<CallRecord> CallLog::CallsAfter(uint64_t after, std::string_view operation) const {
  std::vector<CallRecord> calls;
  // Records logged with a mark at or below `after` were logged before call `after` began: none of them began
  // after it.
  const auto first = std::upper_bound(marks_.begin(), marks_.end(), after);
  for (auto record = records_.begin() + (first - marks_.begin()); record != records_.end(); ++record)
    if (record->sequence > after && (operation.empty() || record->operation == operation)) calls.push_back(*record);
  return calls;
}

void CallLog::Clear() {
  records_.clear();
  marks_.clear();
}

}  // namespace drivedb
