// The message handle's trace dumps.
#include <cstdio>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

namespace {

// Appears only in the text of the dump; the packet id is printed without being checked against it.
constexpr int kHighestPacketId = 256;
// Keyed hashes reach the packet log only when detailed logging was asked for.
bool HashesLogged() { return as_IsDetailedLogging(); }

// Builds the whole line before writing it, so a hash comes out in one piece. The label is padded
// to 40 characters and 20 bytes add 59 more: 20 pairs of digits and 19 spaces.
void HashLine(const char* label, const TzMsgHandle::Hash& hash) {
  std::string line;
  // Holds the padded label, 40 characters and the closing zero. snprintf cuts a label that is
  // longer than 47.
  char text[48];
  std::snprintf(text, sizeof text, "%-40s", label);
  line = text;
  for (size_t i = 0; i < hash.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02x" : " %02x", hash[i]);
    line += text;
  }
  as_OutputLine(line.c_str());
}

}  // namespace

// Writes addresses, sizes and flags but not the contents of the buffers, so request and reply
// bytes do not reach the log from here.
HRESULT TzMsgHandle::Dump() const {
  if (record_ == nullptr) return TzE_NOMESSAGE;
  const TzMsgRecord& r = *record_;
  // Held until the method returns, so that writers taking the same lock cannot put their lines in
  // the middle of the dump.
  AsLockGuard lock(AsLockGuard::Which::LogFile);
  // Without the lock nothing is written, yet the answer is S_OK: a missed trace is no failure of
  // the request.
  if (!lock.Held()) return S_OK;
  as_OutputLine("");
  as_OutputLine("Dump of MsgHandle Structure:");
  as_OutputLineF("pHandle               = 0x%p", static_cast<const void*>(this));
  as_OutputLineF("pAsync                = 0x%p", static_cast<const void*>(r.pAsync));
  as_OutputLineF("status                = 0x%04x", r.status);
  as_OutputLineF("SendBuf               = 0x%p", static_cast<const void*>(r.SendBuf));
  as_OutputLineF("SendSize              = 0x%08x", r.SendSize);
  as_OutputLineF("ReplyBuf              = 0x%p", static_cast<const void*>(r.ReplyBuf));
  as_OutputLineF("ReplySize             = 0x%08x", r.ReplySize);
  as_OutputLineF("tmpBuf                = 0x%p", static_cast<const void*>(r.tmpBuf));
  as_OutputLineF("tmpBufSize            = 0x%08x", r.tmpBufSize);
  as_OutputLineF("VoskStatus            = 0x%08x", r.VoskStatus);
  as_OutputLineF("allocatedByCM         = 0x%08x", r.allocatedByCM);
  as_OutputLineF("attribReplyType       = 0x%02x", r.attribReplyType);
  as_OutputLineF("pTimeOut              = 0x%p", static_cast<const void*>(r.pTimeOut));
  as_OutputLineF("PacketID              = 0x%04x      (0-%d are valid)", r.PacketID, kHighestPacketId);
  as_OutputLineF("NumOfFragments        = %u", r.NumOfFragments);
  as_OutputLineF("DetailedLogging       = %u", r.DetailedLogging);
  as_OutputLineF("Block Command         = %u", blockCommand_ ? 1u : 0u);
  if (blockCommand_) {
    as_OutputLineF("    Block Command Send Size  = %u", static_cast<unsigned>(blockSend_.size()));
    as_OutputLineF("    Block Command Reply Size = %u", static_cast<unsigned>(blockReply_.size()));
  }
  as_OutputLineF("Attribute List Size   = %u", static_cast<unsigned>(attributeList_.size()));
  as_OutputLineF("Large Read Command    = %u", largeRead_ ? 1u : 0u);
  // A large read collects its reply in the Block Command reply array, hence the size of
  // blockReply_ here.
  if (largeRead_) as_OutputLineF("    Large Read Command Reply Size = %u", static_cast<unsigned>(blockReply_.size()));
  return S_OK;
}

// The sequence count is written at any logging level; the hash needs detailed logging.
void TzMsgHandle::DumpSequence() const {
  as_OutputLine("");
  as_OutputLineF("%-40s%08xh", "Sequence Count", sequenceCount_);
  if (HashesLogged()) HashLine("Firmware HMAC", firmwareHash_);
}

void TzMsgHandle::DumpSoftwareHash() const {
  // IsAsync is false for a handle without a record, so there the logging level alone decides.
  if (IsAsync() || !HashesLogged()) return;
  HashLine("Software HMAC", softwareHash_);
  as_OutputLine("");
}
