// Path texts come from project data: any text must parse or be refused, and what parses must format back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messaging/PathSegList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero as C text
  PathBytes bytes;
  if (FAILED(PathTextToBytes(text.c_str(), bytes))) return 0;
  if (bytes.empty() || bytes.size() > kMaxPathBytes) std::abort();

  PathBytes again;
  if (PathTextToBytes(FormatPathText(bytes).c_str(), again) != S_OK || again != bytes) std::abort();

  PathSegList list;
  if (FAILED(ParsePathSegments(bytes, list))) return 0;
  char out[kPathWorkAreaSize * 3];
  size_t length = sizeof out;
  SegmentsToText(list, out, length);
  return 0;
}
