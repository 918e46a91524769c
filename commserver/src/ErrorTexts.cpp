/*
 * Turns a DTL status code into printable text. A fixed table is searched first, and a code it
 * lacks gets a formatted text with its number, so the result is never empty. DTL_ERROR_S hands
 * these texts to callers.
 */
#include "ErrorTexts.h"

#include <cstdio>

#include "commserver/DtlLibrary.h"

namespace commserver {
namespace {

struct Text {
  uint32_t code;
  const char* text;
};

// The search stops at the first match, so a second row with the same code would never be printed.
// That is why kStatusBadArgument, whose value is 25, needs no row.
constexpr Text kTexts[] = {
    {0, "success"},
    {14, "target node did not answer the message"},
    {18, "no reply in time"},
    {24, "no target address"},
    {25, "invalid parameters"},
    {39, "library already initialized"},
    {45, "entry point not available"},
    {47, "already connected"},
    {63, "request cancelled"},
    {138, "invalid ASA path"},
    {144, "driver busy, try again"},
    {155, "driver already closed"},
    {156, "driver held open by another client"},
    {158, "invalid driver name"},
    {181, "send to server failed"},
    {185, "library initialized by another client"},
    {235, "target record size mismatch"},
    {237, "completed without data"},
    {1025, "bad path to target"},
    {1540, "server error 1540"},
    {1541, "server error 1541"},
    {1816, "path leads back to this station"},
    {kStatusNotServed, "entry point not served by this server"},
    {kStatusUnknownConnection, "no such connection"},
    {kStatusNotInitialised, "library not initialized"},
};

}  // namespace

std::string ErrorText(uint32_t code) {
  for (const Text& text : kTexts) {
    if (text.code == code) return text.text;
  }
  char buffer[64];
  // All bits above the low byte must equal the flag exactly; the low byte is then the CIP status.
  // The flag plus 5 prints "general status 0x05".
  if ((code & ~0xFFu) == dtl::kCipErrorFlag) {
    std::snprintf(buffer, sizeof buffer, "CIP error reply, general status 0x%02x", code & 0xFF);
  } else {
    std::snprintf(buffer, sizeof buffer, "DTL error %u", code);
  }
  return buffer;
}

}  // namespace commserver
