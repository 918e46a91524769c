// Direct motion commands in the packet log: the fixed command table (an id, the message types it serves, its
// name and parameter lists) and the displays of a command request (its header and parameters) and of its
// reply (its trailer). Messages are outside input: nothing is read past their data.
#pragma once
#include <cstddef>
#include <span>

#include "kpl/base/types.h"

// Message types of the table's rows and of the displays.
inline constexpr WORD kDirectCommandExecute = 0xF005;
inline constexpr WORD kDirectCommandPoll = 0xF006;
inline constexpr WORD kDirectCommandBoth = 0xF007;

// The ids of the header and trailer rows (not commands).
inline constexpr WORD kExecuteHeaderId = 0xF000;
inline constexpr WORD kPollHeaderId = 0xF001;
inline constexpr WORD kExecuteTrailerId = 0xF002;
inline constexpr WORD kPollTrailerId = 0xF003;

struct OaDirectCommandParameter {
  const char* name;
  WORD type;  // value-format word
};

struct OaDirectCommand {
  WORD id;
  WORD typeMask;  // a row serves type t when (t & typeMask) == t
  const char* name;
  std::span<const OaDirectCommandParameter> request;
  std::span<const OaDirectCommandParameter> reply;
};

inline constexpr size_t kDirectCommandRows = 45;
std::span<const OaDirectCommand> oa_GetDirectCommandTable();
// The first row with the id that serves the type; null when none does.
const OaDirectCommand* oa_FindDirectCommand(WORD id, WORD type);
// The bytes a parameter list takes.
size_t oa_DirectCommandParameterBytes(std::span<const OaDirectCommandParameter> parameters);

// A request: {16-bit command id, 2-byte header, parameters}; type 0xF005 or 0xF006.
void oa_DisplayDirectCommandSend(const BYTE* data, size_t length, WORD type);
// A reply: {16-bit command id, 16-byte trailer, parameters}.
void oa_DisplayDirectCommandReply(const BYTE* data, size_t length, WORD type);
