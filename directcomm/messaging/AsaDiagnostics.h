// The packet log: every request a channel sends is recorded in a table of transmit entries; when its reply
// arrives the entry is written to the packet log file with the reply, the time stamps, the notes attached to
// it, the decoded request path, service names and status texts, and is freed. Requests that never got a
// reply are written when the packet log is destroyed. The lines of one exchange stay together: the table
// lock and the log file lock are held for the whole entry.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"
#include "kpl/sys/datetime.h"
#include "kpl/sys/sync.h"

struct AsConfigBlock;
struct LoggedExchange;

inline constexpr DWORD kTransmitEntries = 256;

class TzASADiagnostics {
 public:
  TzASADiagnostics(const TzASADiagnostics&) = delete;
  TzASADiagnostics& operator=(const TzASADiagnostics&) = delete;
  // Writes every unanswered request (an asynchronous one is dropped silently) and closes the log file.
  virtual ~TzASADiagnostics();

  HRESULT LoggingOff();
  HRESULT LoggingOn();
  // Records a request (at most 65,535 bytes of it) in the first free entry.
  HRESULT LogTransmitBuffer(const BYTE* bytes, size_t length, DWORD* index, bool asynchronous);
  HRESULT AddTransmitNote(const char* text, DWORD index, bool newLine);
  HRESULT StampReplyTime(DWORD index);
  // Writes the entry with its reply and frees it.
  HRESULT LogReceiveBuffer(AsConfigBlock* config, const BYTE* reply, size_t length, DWORD index);
  void PurgeTransmitBuffer(DWORD index, bool silently);
  HRESULT WriteLine(const char* text, bool newLine);
  // Writes a request without recording it (time-outs and failures).
  HRESULT LogSendBuffer(AsConfigBlock* config, const BYTE* bytes, size_t length, bool connected,
                        DWORD connectionId);

 private:
  friend HRESULT CreateDiagnostics(AsConfigBlock* config, TzASADiagnostics** out);

  struct Note {
    std::string text;
    bool newLine;
  };
  struct TransmitEntry {
    std::vector<BYTE> buffer;
    WORD bufLength = 0;
    __timeb64 transmitTime{};
    DWORD inUse = 0;
    std::vector<Note> notes;
    BYTE asynchronous = 0;
    __timeb64 replyTime{};
  };

  TzASADiagnostics();
  void FreeEntry(TransmitEntry& entry);
  void WriteBadTransmitBuffer(const BYTE* reply, size_t length, DWORD index, const TransmitEntry& entry,
                              size_t offset);
  void WriteReplyHex(const BYTE* reply, size_t length);
  HRESULT WriteReceivedEntry(AsConfigBlock* config, const BYTE* reply, size_t length, DWORD index);

  TransmitEntry m_transmitBufs[kTransmitEntries];
  DWORD logging_ = 0;
  CRITICAL_SECTION tableLock_;
};

// The packet log's time stamp: the first 19 characters of the local time text, the milliseconds, the year.
std::string StampText(const __timeb64& time);

// Opens the packet log file under the configuration's CLA file name ("TzOnline" when it has none) and makes
// the packet log, writing; TzE_LOG_OPENFAILED when the file cannot be opened.
HRESULT CreateDiagnostics(AsConfigBlock* config, TzASADiagnostics** out);
