// The Register Connection request: packets of one transaction are reassembled at their offsets, and the
// complete transaction shows its user, computer and security server names.
#include <algorithm>

#include "attributes/ServiceDisplay.h"
#include "attributes/WideText.h"
#include "cip/ByteCursor.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// The transaction in progress. One Register Connection transaction is traced at a time; the state is kept
// under the log file lock.
struct Reassembly {
  BYTE buffer[kRegisterConnectionBufferBytes] = {};
  DWORD total = 0;
  unsigned long long received = 0;
  bool open = false;  // a transaction was started and not abandoned
};

Reassembly& State() {
  static Reassembly reassembly;
  return reassembly;
}

void BadTotal() { as_OutputLine("INFO: Bad Total Transaction Size in oa_DisplayRegisterConnection() !"); }

void ShowNames(const BYTE* transaction, size_t length) {
  ByteReader in(transaction, length);
  for (const char* label : {"UserName[%d]", "ComputerName[%d]", "SecurityServer[%d]"}) {
    OaWideText text;
    if (!oa_ReadWideTextCut(in, kRegisterConnectionTextCharacters, &text)) return;
    const std::string converted = oa_WideToAnsiText(text.characters, kRegisterConnectionTextCharacters);
    as_OutputLineF("%-20s%s", FormatText(label, static_cast<int>(converted.size())).c_str(), converted.c_str());
  }
}

}  // namespace

void oa_DisplayRegisterConnection(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  DWORD total = 0, offset = 0;
  if (!in.U32(total) || !in.U32(offset)) return;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  const size_t dataLength = in.Remaining();
  as_OutputLineF("%-20s%u", "Transaction Size", static_cast<unsigned>(total));
  as_OutputLineF("%-20s%u", "Transaction Offset", static_cast<unsigned>(offset));
  as_OutputLineF("%-20s%zu", "Packet Data Size", dataLength);
  Reassembly& state = State();
  // A whole transaction is the buffer's whole content, whatever offset it names.
  const bool whole = dataLength == total;
  const size_t at = whole ? 0 : offset;
  if (at > kRegisterConnectionBufferBytes || dataLength > kRegisterConnectionBufferBytes - at) {
    // Beyond the buffer: the transaction cannot be shown, and waits for a new start.
    BadTotal();
    state.open = false;
    return;
  }
  if (whole || offset == 0) {
    state.total = total;
    state.received = 0;
    state.open = true;
  } else if (!state.open || total != state.total) {
    BadTotal();
    return;
  }
  in.Bytes(state.buffer + at, dataLength);
  state.received += dataLength;
  if (state.received != state.total) return;
  ShowNames(state.buffer, std::min<size_t>(state.total, kRegisterConnectionBufferBytes));
}
