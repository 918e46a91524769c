// What a device's config-object bytes (generic data 3017, written back as 3019) and single-message stream
// (3041, written back as 3043) carry besides the bytes stored for them: the parts the configuration container
// carries after its store (static assembly, datalink values and enables, written parameter values). A project
// that keeps its configuration as script messages hands these texts back when it is opened again, so they must
// set the device up as the container does.
//
// Config object: after the stored bytes, a block in whole 66-byte records: "QXCP", the 32-bit little-endian
// length of the parts, the parts, zeros up to the end of the last record. Single-message stream: after the
// stored records, the same block without the zeros, cut into records of the parameter object (type 3) at
// instance 0xFFFF with the attributes 1, 2, ... in order, each with up to 240 bytes; then the closing 0 when the
// stream would otherwise end inside a code unit. Texts carry two bytes to a code unit, low byte first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drivedb {

enum class CarriageForm { kConfigObject, kSingleMessages };

// The text a read answers: `stored` with `parts` after it; `stored` unchanged when there are no parts, or when
// a stream is not a sequence of records the block could follow.
std::u16string CarryParts(CarriageForm form, std::u16string_view stored, const std::vector<uint8_t>& parts);

struct CarriedText {
  std::u16string stored;        // what is kept for the next read
  std::vector<uint8_t> parts;   // the parts the text carried (empty when none)
  bool carried = false;
};
// A written text taken apart again. A text without a well-formed block is stored as it is and carries nothing.
CarriedText SplitCarriedParts(CarriageForm form, std::u16string_view text);

}  // namespace drivedb
