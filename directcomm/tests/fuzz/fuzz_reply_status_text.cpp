// Reply statuses and attribute status lists from arbitrary bytes written as text, in both output modes: no
// read beyond the status, and the characters counted are the characters written.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "cip/Output.h"
#include "cip/TraceDumps.h"

namespace {
std::string g_trace;
void Collect(const char* text) { g_trace += text; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const WORD mode = input.Byte() & 1;
  const WORD number = input.Word();
  const WORD classId = (input.Byte() & 1) != 0 ? 841 : 0x6B;
  const WORD service = input.Byte();
  const std::vector<BYTE> status = input.Rest();
  as_SetOutputSink(mode, Collect);
  g_trace.clear();
  const size_t written = as_Dump_STSEXT_Errors(status.data(), status.size(), number, classId, service);
  if (written != g_trace.size()) std::abort();
  as_DumpAttributeStatusList(status.data(), status.size());
  as_ClearOutputSinks();
  return 0;
}
