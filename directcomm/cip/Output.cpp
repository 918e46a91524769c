/*
 * Delivers trace texts to one installed callback, or drops them while none is active. Two pointers
 * carry the state: the active sink, which gets the texts, and the remembered one, which survives a
 * suspension so that output can be switched on again. The line functions put a line break before
 * the text and hold the library data lock while the sink runs. A temporary enable makes the
 * remembered sink active for a stretch of work, and its end goes back to the earlier on or off
 * state. Console printing at the end stands apart: it uses neither sink nor counter.
 */
#include "cip/Output.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "cip/Locks.h"
#include "cip/TextFormat.h"

namespace {

// The active sink is read without a lock by as_Output; everything else changes under the library data lock.
std::atomic<AsOutputSink> g_activeSink{nullptr};
std::atomic<AsOutputSink> g_rememberedSink{nullptr};
std::atomic<WORD> g_mode{0};
bool g_temporaryOn = false;
// Saved by the begin of a temporary enable, so that its end switches output off only if it was off
// before.
bool g_activeBeforeTemporary = false;
std::atomic<DWORD> g_textsOffered{0};

// Every text offered for output is counted, whether a sink takes it or not.
void CountOffered() { g_textsOffered.fetch_add(1, std::memory_order_relaxed); }

void PassToSink(const char* text) {
  // The pointer is loaded once, so the null test and the call use the same value even when another
  // thread suspends output in between.
  AsOutputSink sink = g_activeSink.load();
  if (sink != nullptr) sink(text);
}

}  // namespace

void as_SetOutputSink(WORD mode, AsOutputSink sink) {
  AsLockGuard lock;
  if (!lock.Held()) return;
  g_activeSink = sink;
  // A null sink leaves the remembered one in place, so as_ResumeOutput can still bring it back.
  if (sink != nullptr) g_rememberedSink = sink;
  g_mode = mode;
}

void as_SuspendOutput() { g_activeSink = nullptr; }

void as_ResumeOutput() { g_activeSink = g_rememberedSink.load(); }

void as_GetOutputSink(WORD* mode, AsOutputSink* sink) {
  if (mode != nullptr) *mode = g_mode;
  if (sink != nullptr) *sink = g_rememberedSink;
}

WORD as_HasOutputSink() { return g_rememberedSink.load() != nullptr ? 1 : 0; }
WORD as_IsOutputEnabled() { return g_activeSink.load() != nullptr ? 1 : 0; }
WORD as_GetOutputMode() { return g_mode; }
DWORD as_CountTextsOffered() { return g_textsOffered.load(std::memory_order_relaxed); }

namespace {

// The steps of a temporary enable, under the library data lock held by the caller.
WORD BeginTemporaryOutputLocked() {
  // A second begin returns before the saved state is touched; otherwise it would record the
  // temporary state as the earlier one.
  if (g_temporaryOn) return 0;
  g_activeBeforeTemporary = g_activeSink.load() != nullptr;
  // Without a remembered sink this stores null: the enable counts as begun, but texts still go
  // nowhere.
  g_activeSink = g_rememberedSink.load();
  g_temporaryOn = true;
  return 1;
}

void EndTemporaryOutputLocked(WORD flag) {
  if (flag != 0 && g_temporaryOn && !g_activeBeforeTemporary) g_activeSink = nullptr;
  g_temporaryOn = false;
}

// "\r\n" followed by the text; false when there is no memory for the line (it is dropped).
bool MakeLine(const char* text, std::string& line) {
  try {
    // Assignment discards the previous content, so a caller can reuse one string for many lines.
    line = "\r\n";
    if (text != nullptr) line += text;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

WORD as_BeginTemporaryOutput() {
  AsLockGuard lock;
  return lock.Held() ? BeginTemporaryOutputLocked() : 0;
}

void as_EndTemporaryOutput(WORD flag) {
  AsLockGuard lock;
  if (lock.Held()) EndTemporaryOutputLocked(flag);
}

void as_OutputLineWithTemporaryOutput(const char* text) {
  CountOffered();
  AsLockGuard lock;
  if (!lock.Held()) return;
  const WORD flag = BeginTemporaryOutputLocked();
  std::string line;
  // Calls PassToSink directly because as_OutputLine would count the text a second time.
  if (g_activeSink.load() != nullptr && MakeLine(text, line)) PassToSink(line.c_str());
  EndTemporaryOutputLocked(flag);
}

void as_OutputLinesWithTemporaryOutput(const std::vector<std::string>& lines) {
  CountOffered();
  if (lines.empty()) return;
  AsLockGuard lock;
  if (!lock.Held()) return;
  const WORD flag = BeginTemporaryOutputLocked();
  std::string line;
  for (const std::string& text : lines)
    if (g_activeSink.load() != nullptr && MakeLine(text.c_str(), line)) PassToSink(line.c_str());
  EndTemporaryOutputLocked(flag);
}

void as_ClearOutputSinks() {
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  AsLockGuard dataLock;
  if (!logFileLock.Held() || !dataLock.Held()) return;
  g_activeSink = nullptr;
  g_rememberedSink = nullptr;
  g_mode = 0;
  g_temporaryOn = false;
  g_activeBeforeTemporary = false;
}

void as_OutputLine(const char* text) {
  CountOffered();
  if (g_activeSink.load() == nullptr) return;
  std::string line;
  // The line is built before the lock is taken, which keeps the allocation outside it. PassToSink
  // then tests the sink again, as it may have gone since the first test.
  if (!MakeLine(text, line)) return;
  AsLockGuard lock;
  if (lock.Held()) PassToSink(line.c_str());
}

void as_OutputLineF(const char* format, ...) {
  // Counted here only on this early exit; further down as_OutputLine does the counting, so no text
  // counts twice.
  if (g_activeSink.load() == nullptr) return CountOffered();
  std::string text;
  va_list args;
  va_start(args, format);
  try {
    text = FormatTextV(format, args);
  } catch (const std::bad_alloc&) {
    va_end(args);
    return;
  }
  va_end(args);
  as_OutputLine(text.c_str());
}

void as_Output(const char* text) {
  CountOffered();
  if (text != nullptr) PassToSink(text);
}

void as_OutputLocked(const char* text) {
  CountOffered();
  if (text == nullptr || g_activeSink.load() == nullptr) return;
  AsLockGuard lock;
  if (lock.Held()) PassToSink(text);
}

void as_OutputIfModeSet(const char* text) {
  CountOffered();
  if (text == nullptr || g_mode == 0 || g_activeSink.load() == nullptr) return;
  AsLockGuard lock;
  if (lock.Held()) PassToSink(text);
}

int as_ConsolePrintf(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  try {
    text = FormatTextV(format, args);
  } catch (const std::bad_alloc&) {
    // An emptied text leads to the return of 0 below, so a failed allocation reads as nothing
    // written.
    text.clear();
  }
  va_end(args);
  if (text.empty()) return 0;
  size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return static_cast<int>(written);
}
