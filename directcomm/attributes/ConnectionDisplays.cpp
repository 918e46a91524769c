// The field lists of connection opening and closing: NEW Forward Open and Forward Close, request and reply.
#include <span>
#include <string>

#include "attributes/ServiceDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// A field: 1, 2 or 4 bytes shown in hexadecimal, or a connection path (kind 0).
struct Field {
  BYTE kind;
  const char* label;
};
constexpr BYTE kPath = 0;

constexpr Field kOpenRequest[] = {{1, "Priority/Tick Time"},
                                  {1, "Connection Timeout Ticks"},
                                  {4, "O_to_T Connection ID"},
                                  {4, "T_to_O Connection ID"},
                                  {2, "Connection Serial Number"},
                                  {2, "Originator Vendor ID"},
                                  {4, "Originator Serial Number"},
                                  {1, "Connect Timeout Multiplier"},
                                  {1, "Reserved Byte"},
                                  {2, "Reserved Word"},
                                  {4, "O_to_T RPI"},
                                  {2, "O_to_T Connection Parameters"},
                                  {4, "T_to_O RPI"},
                                  {2, "T_to_O Connection Parameters"},
                                  {1, "Transport Type/Trigger Class"},
                                  {kPath, "IOI EPath[%d]"}};
constexpr Field kOpenReply[] = {
    {4, "O_to_T Connection ID"}, {4, "T_to_O Connection ID"},     {2, "Connection Serial Number"},
    {2, "Originator Vendor ID"}, {4, "Originator Serial Number"}, {4, "O_to_T RPI"},
    {4, "T_to_O RPI"},           {1, "Application Reply Size"},   {1, "Reserved Byte"}};
constexpr Field kCloseRequest[] = {{1, "Priority/Tick Time"},       {1, "Connection Timeout Ticks"},
                                   {2, "Connection Serial Number"}, {2, "Originator Vendor ID"},
                                   {4, "Originator Serial Number"}, {kPath, "IOI EPath[%d]"}};
constexpr Field kCloseReply[] = {{2, "Connection Serial Number"},
                                 {2, "Originator Vendor ID"},
                                 {4, "Originator Serial Number"},
                                 {1, "Application Reply Size"},
                                 {1, "Reserved Byte"}};

// The connection path: its size byte in 16-bit words, a pad byte when the size byte stands at an even
// offset, and the path. Shown only when all of it lies within the data.
void ShowPath(ByteReader& in, const char* label) {
  BYTE words = 0;
  if (!in.U8At(in.Position(), words)) return;
  const size_t bytes = 1 + (in.Position() % 2 == 0 ? 1 : 0) + 2 * size_t{words};
  if (!in.Has(bytes)) return;
  as_OutputLine(FormatText("%-30s       ", FormatText(label, static_cast<int>(bytes)).c_str()).c_str());
  std::string text;
  for (size_t i = 0; i < bytes; ++i) text += FormatText("%02x ", in.Here()[i]);
  as_Output(text.c_str());
  in.Skip(bytes);
}

// Walks the list over the data; a field that does not fit is skipped and the next one tried in its place.
// Answers the bytes used.
size_t ShowFields(std::span<const Field> fields, const BYTE* data, size_t length) {
  ByteReader in(data, length);
  for (const Field& field : fields) {
    ULONGLONG value = 0;
    if (field.kind == kPath)
      ShowPath(in, field.label);
    else if (!in.Has(field.kind) || !in.Uint(value, field.kind))
      continue;
    else if (field.kind == 1)
      as_OutputLineF("%-30s       %02x", field.label, static_cast<unsigned>(value));
    else if (field.kind == 2)
      as_OutputLineF("%-30s     %04x", field.label, static_cast<unsigned>(value));
    else
      as_OutputLineF("%-30s %08x", field.label, static_cast<unsigned>(value));
  }
  return in.Position();
}

void ShowExchange(std::span<const Field> requestFields, std::span<const Field> replyFields, const BYTE* request,
                  size_t requestLength, const BYTE* reply, size_t replyLength, const char* displayName) {
  const bool hasRequest = request != nullptr && requestLength != 0;
  const bool hasReply = reply != nullptr && replyLength != 0;
  if (hasRequest && ShowFields(requestFields, request, requestLength) != requestLength)
    as_OutputLineF("-- Not all data used in %s_Send()", displayName);
  if (hasRequest && hasReply) as_OutputLine("");
  if (hasReply && ShowFields(replyFields, reply, replyLength) != replyLength)
    as_OutputLineF("-- Not all data used in %s_Reply()", displayName);
}

}  // namespace

void oa_DisplayNewForwardOpen(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ShowExchange(kOpenRequest, kOpenReply, request, requestLength, reply, replyLength, "oa_DisplayNewForwardOpen");
}

void oa_DisplayForwardClose(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ShowExchange(kCloseRequest, kCloseReply, request, requestLength, reply, replyLength, "oa_DisplayForwardClose");
}
