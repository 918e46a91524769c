#include "common/CorrelationMessages.h"

#include <algorithm>

#include "PVComponents/TraceLog.h"

namespace {

constexpr UINT kMsgRatingWithOptions = 8318;
constexpr UINT kMsgRatingWithCodeAndOptions = 8319;

// Each issue of the engines adds the rows of its messages.
const std::vector<CorrelationMessage>& Table() {
  using enum MessageArgKind;
  static const std::vector<CorrelationMessage> table = {
      {169, {Text}},                   // the ports whose links were cleared, "3,5"
      {172, {Number, Number}},         // the drive's module port, the project's
      {174, {Text, Text}},             // project revision text, drive revision text
      {175, {Text, Text}},             // project revision text, drive revision text
      {176, {Text, Text}},             // the drive's list, the project's list
      {179, {Text, Number}},           // project type text, port
      {180, {Text, Number}},           // drive type text, port
      {181, {Text, Number, Number, Text}},        // project type text, port, port, drive type text
      {182, {Text, Number, Text, Number, Text}},  // project type, port, its revision, port, drive's revision
      {196, {Text}},                   // why the drive path could not be browsed
      {200, {Number, Text}},           // port, drive type
      {209, {Number, Text}},           // port, drive type
      {8035, {Text, Number, Number}},  // device type, port, device attribute
      {8078, {Number}},                // the drive's communication module port
      {8082, {Number}},                // the datalink list
      {8087, {Number}},                // the datalink list
      {8109, {Number}},                // the port whose values the project cannot take
      {8160, {Text, Text, Text}},      // module location, drive address, drive's code text
      {8165, {Number}},                // port
      {8216, {Text}},                  // language
      {8217, {Text}},                  // language
      {8254, {Number, Number}},        // the drive's module port, the project's
      {8267, {Text}},                  // the differing addresses, "IP address: project X, drive Y"
      {8291, {Number, Text}},          // port, configuration text
      {8292, {Number, Text, Text}},    // port, type text, rating text
      {8294, {Number, Text, Text}},    // port, type text, status text
      {8295, {Number, Text, Text}},    // port, type text, revision text
      {8296, {Text, Text}},            // project revision text, drive revision text
      {8309, {Text, Text, Text}},      // the address's name, the project's address, the drive's
      {8310, {Text}},                  // the address the drive uses
      {8318, {Text, Number}},          // rating text, its rating options
      {8319, {Text, Number, Number}},  // rating text, its rating code, its rating options
      {8975, {Text}},                  // the link lists a move did not write
      {8979, {Text}},                  // the ports that failed
      {9037, {Text, Text}},            // project text, drive text
      {32132, {Number}},               // port
      {32140, {Text}},                 // the ports a download left, "3, 5"
  };
  return table;
}

}  // namespace

std::span<const CorrelationMessage> CorrelationMessageTable() { return Table(); }

const CorrelationMessage* FindCorrelationMessage(UINT id) {
  const std::vector<CorrelationMessage>& table = Table();
  auto found = std::find_if(table.begin(), table.end(), [id](const CorrelationMessage& row) { return row.id == id; });
  return found != table.end() ? &*found : nullptr;
}

void correlation_messages_detail::CheckCall(UINT id, std::span<const MessageArgKind> given) {
  const CorrelationMessage* row = FindCorrelationMessage(id);
  if (row != nullptr && std::equal(row->args.begin(), row->args.end(), given.begin(), given.end())) return;
  TRACE_DUMP(1, u"  --CorrelationMessages::FormatCorrelationMessage 01",
             "ERROR: message %u formatted with %d arguments that its row does not list", id,
             static_cast<int>(given.size()));
}

void NameRatingOptionsOfEqualTexts(CString& projectText, CString& driveText, const RatingOfSide& project,
                                   const RatingOfSide& drive) {
  if (projectText != driveText) return;
  // Two codes may read the same to the last word (a variant the texts do not name): the codes then tell them apart.
  const auto named = [codesDiffer = project.code != drive.code](const CString& text, const RatingOfSide& side) {
    return codesDiffer ? FormatCorrelationMessage(kMsgRatingWithCodeAndOptions, text, side.code, side.options)
                       : FormatCorrelationMessage(kMsgRatingWithOptions, text, side.options);
  };
  projectText = named(projectText, project);
  driveText = named(driveText, drive);
}
