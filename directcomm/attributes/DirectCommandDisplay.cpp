// The displays of direct command requests and replies: the command's name, the header or trailer fields and
// the parameters, each value in the column after its name.
#include "attributes/DirectCommandDisplay.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "attributes/ConversionStatus.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/ValueFormatting.h"

namespace {

// Prints a direct command message by walking one ByteReader from front to back: the 2-byte id,
// then the fixed-size header or trailer, then the command's own parameters. Commands, headers and
// trailers are all looked up with oa_FindDirectCommand, and their parameter lists drive the same
// ShowParameters loop. Each step relies on the one before having left the reader at its first
// byte, so the order cannot change. A step that fails prints its message and ends the display.
constexpr size_t kHeaderBytes = 2;
constexpr size_t kDirectCommandDisplayTrailerBytes = 16;
constexpr WORD kDecimalBase = 0x10;
constexpr WORD kDirectCommandDisplayHexadecimalBase = 0x40;
constexpr size_t kHeaderIndent = 4;
constexpr size_t kParameterIndent = 2;

const char* const kNotEnoughData = "WARNING: Not Enough Parameter Data!";
const char* const kTooMuchData = "WARNING: Too Much Parameter Data!";

bool IsHeaderId(WORD id) { return id == kExecuteHeaderId || id == kPollHeaderId; }
bool IsTrailerId(WORD id) { return id == kExecuteTrailerId || id == kPollTrailerId; }

// A parameter's value with its base letter; hexadecimal at full width, decimal without its letter.
std::string ValueText(WORD type, const BYTE* bytes, size_t width) {
  // Zeroed and wider than any parameter, so the bytes past the value read as 0. The caller has
  // already limited the width to 8.
  BYTE value[16] = {};
  std::memcpy(value, bytes, width);
  const WORD base = type & 0xF0;
  char text[64] = "";
  const WORD letterAt =
      as_FormatValueWithBase(text, sizeof text, value, base == kDirectCommandDisplayHexadecimalBase ? type | kFormatFullWidth : type);
  // The formatter's result is used as the letter's position, and the text is cut there. The
  // comparison keeps the write inside the buffer.
  if (base == kDecimalBase && letterAt < sizeof text) text[letterAt] = '\0';
  return text;
}

// Shows the parameters while the reader holds them; false when the data ends before the list does.
bool ShowParameters(ByteReader& in, std::span<const OaDirectCommandParameter> parameters, size_t indent) {
  for (const OaDirectCommandParameter& parameter : parameters) {
    // The low four bits of the type hold the size code; the high four hold the number base that
    // ValueText uses.
    const size_t width = as_BytesOfSizeCode(parameter.type & 0x0F);
    BYTE bytes[8] = {};
    // The width is tested first, so a read can never overrun the 8 bytes. Parameters already
    // printed stay shown when this gives up.
    if (width > sizeof bytes || !in.Bytes(bytes, width)) return false;
    const std::string name = std::string(indent, ' ') + parameter.name;
    // The indent counts towards the 26 columns, so values line up for both indents as long as the
    // names fit.
    as_OutputLineF("%-26s %s", name.c_str(), ValueText(parameter.type, bytes, width).c_str());
  }
  return true;
}

// The header or trailer: its fields must take exactly its size.
bool ShowFrame(ByteReader& in, WORD frameId, WORD type, size_t frameBytes, bool reply) {
  const OaDirectCommand* frame = oa_FindDirectCommand(frameId, type);
  // A separate reader, limited to the frame, keeps its fields from running into the parameters.
  // With only 1 byte left of a 2-byte header it cannot reach position 2, and the mismatch is
  // reported.
  ByteReader frameData(in.Here(), std::min(frameBytes, in.Remaining()));
  if (frame != nullptr) ShowParameters(frameData, reply ? frame->reply : frame->request, kHeaderIndent);
  // This also covers a frame without a description: nothing was read, so the position is 0. It is
  // why the result of ShowParameters is not needed above.
  if (frameData.Position() != frameBytes) {
    as_OutputLine(reply ? "ERROR: Trailer Structure Size mismatch!" : "ERROR: Header Structure Size mismatch!");
    return false;
  }
  // The fields were read through the other reader, so this one still has to move past them.
  in.SkipAtMost(frameBytes);
  return true;
}

void ShowCommandParameters(ByteReader& in, const OaDirectCommand* command, bool reply) {
  const std::span<const OaDirectCommandParameter> parameters = command == nullptr
                                                                   ? std::span<const OaDirectCommandParameter>()
                                                               : reply ? command->reply
                                                                       : command->request;
  if (parameters.empty())
    as_OutputLine("<No Parameters>");
  else if (!ShowParameters(in, parameters, kParameterIndent)) {
    as_OutputLine(kNotEnoughData);
    // Returning here keeps the two data warnings from appearing together.
    return;
  }
  // Also reached after "<No Parameters>", so bytes following a command without a list are
  // reported.
  if (in.Remaining() != 0) as_OutputLine(kTooMuchData);
}

bool ReadCommandId(ByteReader& in, WORD* id) {
  // Empty data prints nothing, not even the blank line; a single byte prints the blank line and
  // the warning.
  if (in.Length() == 0) return false;
  as_OutputLine("");
  if (in.U16(*id)) return true;
  as_OutputLine(kNotEnoughData);
  return false;
}

}  // namespace

void oa_DisplayDirectCommandSend(const BYTE* data, size_t length, WORD type) {
  ByteReader in(data, length);
  WORD id = 0;
  if (!ReadCommandId(in, &id)) return;
  const OaDirectCommand* command = oa_FindDirectCommand(id, type);
  // Trailers share the table with commands, so the lookup can find one. A request never starts
  // with a trailer id, and it is shown as unknown.
  if (command != nullptr && IsTrailerId(id)) {
    as_DebugStop(kStepShowCalls);
    command = nullptr;
  }
  if (command == nullptr) {
    as_OutputLineF("%-26s %04xh", "Unknown Command Id", id);
    return;
  }
  as_OutputLineF("%-26s %04xh", command->name != nullptr ? command->name : "<No Name>", id);
  // Needed before the frame is chosen, because the choice below would take any type other than
  // execute for a poll.
  if (type != kDirectCommandExecute && type != kDirectCommandPoll) {
    as_OutputLine("ERROR: Bad Command Type!");
    return;
  }
  if (!ShowFrame(in, type == kDirectCommandExecute ? kExecuteHeaderId : kPollHeaderId, type, kHeaderBytes, false))
    return;
  // Parameters start at byte 4, after the id and the header.
  ShowCommandParameters(in, command, false);
}

void oa_DisplayDirectCommandReply(const BYTE* data, size_t length, WORD type) {
  ByteReader in(data, length);
  WORD id = 0;
  if (!ReadCommandId(in, &id)) return;
  const OaDirectCommand* command = oa_FindDirectCommand(id, type);
  if (command != nullptr && IsHeaderId(id)) {
    as_DebugStop(kStepShowCalls);
    // Unlike in a request, an unknown id does not end the display: the trailer has the same layout
    // for each command of a type, so it can still be shown.
    command = nullptr;
  }
  const char* name = command == nullptr         ? "<Unknown Command Id>"
                     : command->name != nullptr ? command->name
                                                : "<No Name>";
  as_OutputLineF("%-26s %04xh", name, id);
  if (type != kDirectCommandExecute && type != kDirectCommandPoll) {
    as_OutputLine("ERROR: Bad Command Type!");
    return;
  }
  if (!ShowFrame(in, type == kDirectCommandExecute ? kExecuteTrailerId : kPollTrailerId, type, kDirectCommandDisplayTrailerBytes, true))
    return;
  // Parameters start at byte 18, after the id and the 16-byte trailer. A null command shows as
  // having none.
  ShowCommandParameters(in, command, true);
}
