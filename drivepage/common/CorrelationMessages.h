// Messages of the comparison engines that take inserts. Their texts come from the plug-in's language resources
// and serve as the format of the platform's checked formatter: an insert that does not fit its argument shows
// as "%?" (and is journaled), never as a read of the wrong type. The table lists each such message with the
// kinds of its arguments, so that every language's text can be checked against them.
#pragma once
#include <span>
#include <type_traits>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "kpl/afx.h"

enum class MessageArgKind { Number, Text };

struct CorrelationMessage {
  UINT id;
  std::vector<MessageArgKind> args;
};

// Every message with inserts, ascending by id.
std::span<const CorrelationMessage> CorrelationMessageTable();
// The row of a message; null when it takes no inserts.
const CorrelationMessage* FindCorrelationMessage(UINT id);

namespace correlation_messages_detail {
template <class T>
constexpr MessageArgKind KindOf() {
  if constexpr (std::is_integral_v<std::remove_cvref_t<T>>) return MessageArgKind::Number;
  else return MessageArgKind::Text;
}
// Traces a call whose arguments differ from the message's row.
void CheckCall(UINT id, std::span<const MessageArgKind> given);
}  // namespace correlation_messages_detail

// The message's text from the current language resources, formatted with the arguments (numbers as int, texts
// as CString). A call whose arguments differ from the table's row is traced; the formatter still reads each
// argument only as what it is.
template <class... Args>
CString FormatCorrelationMessage(UINT id, const Args&... args) {
  const MessageArgKind given[] = {correlation_messages_detail::KindOf<Args>()..., MessageArgKind::Number};
  correlation_messages_detail::CheckCall(id, std::span<const MessageArgKind>(given, sizeof...(Args)));
  const CString format = LoadResourceText(id);
  CString text;
  text.Format(format, args...);
  return text;
}

// A rating as one side holds it.
struct RatingOfSide {
  int code;
  int options;
};

// Two rating texts that read the same do not show what differs: each then names its side's rating options, and
// its rating code where the two codes differ.
void NameRatingOptionsOfEqualTexts(CString& projectText, CString& driveText, const RatingOfSide& project,
                                   const RatingOfSide& drive);
