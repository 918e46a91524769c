// Texts of CIP data type specifications and of template member types.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/TextFormat.h"

namespace {

constexpr const char* kTooBig = "String too big! Truncated...";
// Characters that must stay free in the buffer beyond the length of the truncation note.
constexpr size_t kReserve = 21;
// Bounds the recursion, whose depth is otherwise set by the data: the outermost type has depth 0,
// and a type at depth 32 is no longer read.
constexpr int kMaxNesting = 32;

constexpr BYTE kAbbreviatedStructure = 0xA0;
constexpr BYTE kAbbreviatedArray = 0xA1;
constexpr BYTE kFormalStructure = 0xA2;
constexpr BYTE kFormalArray = 0xA3;
constexpr BYTE kLowerBound = 0x80;
constexpr BYTE kUpperBound = 0x81;
constexpr WORD kStructureHandle = 0x8000;

// Null means that the code is not elementary, and callers rely on this to try the other forms.
// Code 0 has a name too and therefore counts as elementary.
const char* ElementaryName(unsigned code) {
  switch (code) {
    case 0: return "<none>";
    case 104: return "PROGRAM";
    case 105: return "I/O MAP";
    case 109: return "ROUTINE";
    case 112: return "TASK";
    case 176: return "MOTION GROUP";
    case 177: return "AXIS";
    case 193: return "BOOLEAN";
    case 194: return "8 BIT INTEGER";
    case 195: return "16 BIT INTEGER";
    case 196: return "32 BIT INTEGER";
    case 197: return "64 BIT INTEGER";
    case 202: return "32 BIT FLOAT";
    case 203: return "64 BIT FLOAT";
    case 209: return "8 BIT ARRAY";
    case 210: return "16 BIT ARRAY";
    case 211: return "32 BIT ARRAY";
    default: return nullptr;
  }
}

// Predefined structures by the low 13 bits of their handle; the abbreviated form names the motion types
// in full.
const char* PredefinedName(WORD handle, bool abbreviated) {
  // The mask ignores the top three bits, so 0x8F83 and 0xAF83 both become 0xF83, "TIMER".
  switch (handle & 0x1FFF) {
    case 0xF80: return "STRING";
    case 0xF81: return "CONTROL";
    case 0xF82: return "COUNTER";
    case 0xF83: return "TIMER";
    case 0xF84: return "PID";
    case 0xF85: return "CBBUF";
    case 0xF86: return "CBTRANS";
    case 0xF87: return "MOTION";
    case 0xFFD: return abbreviated ? "MOTION GROUP" : "MOGROUP";
    case 0xFFE: return abbreviated ? "MOTION AXIS" : "MOAXIS";
    case 0xFFF: return "MESSAGE";
    default: return nullptr;
  }
}

std::string UnknownByte(BYTE code) { return FormatText("<??? %02xh (%u)>", code, code); }

std::string HandleText(WORD handle) {
  if (const char* name = PredefinedName(handle, false)) return name;
  // Shows the handle with and without its top bit, each in hexadecimal and decimal: 0x8123 gives
  // "<UDT 8123h/0123h (33059/291)>".
  return FormatText("<UDT %04xh/%04xh (%u/%u)>", handle, handle & 0x7FFF, handle, handle & 0x7FFF);
}

// Whole formal structures the layer knows by name.
struct KnownStructure {
  const char* name;
  std::basic_string<BYTE> bytes;
};
// The bytes include the code byte and the length byte, and must match in full. In the PID row the
// length byte 0x2D is 45, one 0xD3 and 44 times 0xCA. Lengths are compared first, which keeps
// memcmp within both arrays.
const KnownStructure* FindKnownStructure(const BYTE* bytes, size_t length) {
  static const KnownStructure kKnown[] = {
      {"STRING", {0xA2, 0x0A, 0xC3, 0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x52, 0xC2}},
      {"CONTROL", {0xA2, 0x0B, 0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x04, 0xD1, 0xC4, 0xC4}},
      {"COUNTER", {0xA2, 0x0B, 0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x02, 0xD2, 0xC4, 0xC4}},
      {"TIMER", {0xA2, 0x03, 0xD3, 0xC4, 0xC4}},
      {"PID", std::basic_string<BYTE>{0xA2, 0x2D, 0xD3} + std::basic_string<BYTE>(44, 0xCA)},
  };
  for (const KnownStructure& known : kKnown)
    if (known.bytes.size() == length && std::memcmp(known.bytes.data(), bytes, length) == 0) return &known;
  return nullptr;
}

// The text under construction: pieces are appended until one would leave less than the reserve free;
// then the truncation note goes in once and nothing more.
class TypeText {
 public:
  // A null buffer counts as size 0: the first piece sets the full state and Finish writes nothing,
  // yet the specification can still be walked for its length.
  TypeText(char* text, size_t size) : text_(text), size_(text != nullptr ? size : 0) {}
  void Append(const std::string& piece) {
    if (full_) return;
    // The note has 28 characters, so with the reserve 49 must stay free, and the terminator needs
    // one more. In a buffer of 60 bytes the pieces may total 10 characters; the eleventh brings
    // the note. The full state also blocks shorter pieces later, which would otherwise follow the
    // note.
    if (shown_.size() + piece.size() + kReserve + std::strlen(kTooBig) >= size_) {
      full_ = true;
      const std::string note = std::string(";") + kTooBig;
      shown_ += note;
      return;
    }
    shown_ += piece;
  }
  void Separator() { Append(";"); }
  // Writes the text, cut to the buffer.
  void Finish() {
    if (size_ == 0) return;
    // Needed for small buffers, where the note alone can be longer than the space; one byte is
    // kept for the terminator.
    const size_t count = std::min(shown_.size(), size_ - 1);
    std::memcpy(text_, shown_.data(), count);
    text_[count] = '\0';
  }

 private:
  char* text_;
  size_t size_;
  std::string shown_;
  bool full_ = false;
};

// Recursive reader: Type reads a code byte and hands structures and arrays to their own methods,
// which call Type again on the body with a greater depth. All levels append to the same text, so
// what was written before a failure stays. A false result passes up through every level and ends
// the walk. The text object is held by reference and must outlive this one.
class SpecificationText {
 public:
  SpecificationText(TypeText& out, bool shortForm) : out_(out), shortForm_(shortForm) {}

  // One type at the reader's position; false when its bytes are not all there.
  bool Type(ByteReader& in, int depth) {
    BYTE code = 0;
    if (!in.U8(code)) return false;
    if (depth >= kMaxNesting) {
      as_DebugStop(kStepShowCalls);
      out_.Append(UnknownByte(code));
      in.SkipAtMost(in.Remaining());
      return false;
    }
    if (const char* name = ElementaryName(code)) {
      out_.Append(name);
      return true;
    }
    switch (code) {
      case kFormalStructure: return FormalStructure(in, depth);
      case kAbbreviatedStructure: return AbbreviatedStructure(in);
      case kFormalArray: return FormalArray(in, depth);
      case kAbbreviatedArray: return AbbreviatedArray(in, depth);
      default: break;
    }
    BYTE high = 0;
    // The second byte is only looked at here and is consumed only when its top bit marks a
    // structure handle. The low byte comes first: 83 8F makes 0x8F83, "TIMER". Otherwise just the
    // code byte is used up and shown as unknown.
    if (in.U8At(in.Position(), high) && (high & 0x80) != 0) {
      in.SkipAtMost(1);
      out_.Append(HandleText(static_cast<WORD>(code | high << 8)));
      return true;
    }
    out_.Append(UnknownByte(code));
    return true;
  }

 private:
  // A length byte and that many bytes: a reader over exactly them.
  static bool Body(ByteReader& in, ByteReader& body) {
    BYTE length = 0;
    if (!in.U8(length) || !in.Has(length)) return false;
    body = ByteReader(in.Here(), length);
    in.SkipAtMost(length);
    return true;
  }

  bool FormalStructure(ByteReader& in, int depth) {
    // Type has consumed exactly the code byte, so it lies one byte back. The pointer must be taken
    // before Body moves the reader.
    const BYTE* whole = in.Here() - 1;  // from the code byte on
    ByteReader body(nullptr, 0);
    if (!Body(in, body)) return false;
    // The 2 adds the code byte and the length byte to the body length.
    if (const KnownStructure* known = FindKnownStructure(whole, body.Length() + 2)) {
      out_.Append(known->name);
      return true;
    }
    out_.Append("UDT of:");
    // Each pass consumes at least one byte or fails, so the loop ends. A2 02 C4 CA gives "UDT
    // of:;32 BIT INTEGER;32 BIT FLOAT"; an empty body leaves only the heading.
    while (body.Remaining() != 0) {
      out_.Separator();
      if (!Type(body, depth + 1)) return false;
    }
    return true;
  }

  bool AbbreviatedStructure(ByteReader& in) {
    ByteReader body(nullptr, 0);
    WORD handle = 0;
    // Only the handle word is read; further bytes of the body are passed over, since the outer
    // reader already stands behind them.
    if (!Body(in, body) || !body.U16(handle)) return false;
    const char* name = PredefinedName(handle, true);
    out_.Append(std::string("Abbrev. Array of ") + (name != nullptr ? name : "<UDT>"));
    return true;
  }

  // Per dimension a lower and an upper bound, each a code, a byte size and the value; the element type
  // follows.
  bool FormalArray(ByteReader& in, int depth) {
    BYTE length = 0;
    // Read without moving, because Body consumes this byte itself and the short form prints it.
    if (!in.U8At(in.Position(), length)) return false;
    ByteReader body(nullptr, 0);
    if (!Body(in, body)) return false;
    if (shortForm_) {
      out_.Append(FormatText("<%02x %02xh (%u)>", kFormalArray, length, length));
      return true;
    }
    std::vector<ULONGLONG> upperBounds;
    BYTE marker = 0;
    while (body.U8At(body.Position(), marker) && (marker == kLowerBound || marker == kUpperBound)) {
      BYTE width = 0;
      ULONGLONG value = 0;
      body.SkipAtMost(1);
      // The value holds 8 bytes, so a greater width is refused. Lower bounds are read only to get
      // past them. Example: A3 07 80 01 00 81 01 04 C4 gives "Array[4] of 32 BIT INTEGER".
      if (!body.U8(width) || width > 8 || !body.Uint(value, width)) return false;
      if (marker == kUpperBound) upperBounds.push_back(value);
    }
    out_.Append(DimensionsText(upperBounds));
    // An array must name its element type; a body that ends after the bounds counts as incomplete.
    return body.Remaining() != 0 && Type(body, depth + 1);
  }

  bool AbbreviatedArray(ByteReader& in, int depth) {
    BYTE length = 0;
    if (!in.U8At(in.Position(), length)) return false;
    ByteReader body(nullptr, 0);
    if (!Body(in, body)) return false;
    if (shortForm_) {
      out_.Append(FormatText("<%02x %02xh (%u)>", kAbbreviatedArray, length, length));
      return true;
    }
    out_.Append(FormatText("Array[%d] of ", length));
    return body.Remaining() != 0 && Type(body, depth + 1);
  }

  static std::string DimensionsText(const std::vector<ULONGLONG>& bounds) {
    std::string text = "Array";
    // Shows at most three dimensions, so bounds 4 and 2 give "Array[4]:[2] of "; later ones are
    // dropped from the text although their bytes were consumed.
    for (size_t i = 0; i < bounds.size() && i < 3; ++i)
      text += FormatText("%s[%d]", i == 0 ? "" : ":", static_cast<int>(bounds[i]));
    if (bounds.empty()) text += "[0]";
    return text + " of ";
  }

  TypeText& out_;
  bool shortForm_;
};

}  // namespace

bool oa_IsElementaryTypeCode(BYTE code) { return ElementaryName(code) != nullptr; }

std::string oa_TypeWordText(WORD type) {
  // The top bit decides first. Without it only the low byte counts, so 0x20C4 reads as 0xC4, "32
  // BIT INTEGER".
  if ((type & kStructureHandle) != 0) return HandleText(type);
  if (const char* name = ElementaryName(type & 0xFF)) return name;
  return UnknownByte(static_cast<BYTE>(type));
}

// Reads one type and answers the bytes it used, which may be fewer than given when more data
// follows a complete type. An incomplete type answers the full length. An empty specification
// gives an empty text and 0. Truncating the text does not change the answer, as the walk goes on
// without output.
size_t oa_FormatDataTypeSpec(char* text, size_t size, const BYTE* specification, size_t specificationLength,
                             WORD flags) {
  TypeText out(text, size);
  ByteReader in(specification, specificationLength);
  SpecificationText reader(out, (flags & kDataTypeShortForm) != 0);
  if (in.Remaining() != 0 && !reader.Type(in, 0)) {
    // The specification ends inside a type: shown as far as it goes, the rest of it used.
    as_DebugStop(kStepShowCalls);
    in.SkipAtMost(in.Remaining());
  }
  out.Finish();
  return in.Position();
}
