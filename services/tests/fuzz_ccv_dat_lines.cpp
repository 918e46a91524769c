// The ccv.dat line reader on arbitrary file contents: the file is read in line pieces and every piece is
// skipped, rejected or accepted; a range read from a line is tested against an identity and its warnings.
#include <cstdint>
#include <cstdio>

#include "PVComponents/TraceLog.h"
#include "model/CcvInfoOverride.h"
#include "model/CcvOverrideRange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  ForEachCcvFileLine(stream, [](const CString& line) {
    if (line.GetLength() > kCcvLinePieceLength) __builtin_trap();
    CcvOverrideRange range;
    const CcvLineKind kind = ReadCcvOverrideLine(line, range);
    if (kind == CcvLineKind::kComment && !(range == CcvOverrideRange())) __builtin_trap();
    HasMaximumBelowMinimum(range);
    HasBoundOutside0To255(range);
    CcvInfoOverride::IsInRange(range.nMinBrandCode, range.nMinFamilyCode, range.nMinConfigCode, range.nMinMajorRev,
                               range.nMinMinorRev, range);
  });
  fclose(stream);
  return 0;
}
