// The file and group key records: fixed-width hex words around a 16-character name.
#include <cstring>

#include "KeyReader.h"
#include "PVComponents/DriveIdentity.h"

namespace {

// Counted in characters; the name takes this many places in a key whatever its real length.
constexpr int kNameLength = 16;
constexpr int kMaxKeyLength = 255;

// The codec of both records, which differ only in the number of head words and the fallback name.
template <class Record, int HeadWords>
struct KeyCodec {
  // The array reference ties the number of defaults to HeadWords. Everything after the head words
  // starts as zero.
  static int Init(Record* r, const WORD (&defaults)[HeadWords]) {
    if (r == nullptr) return 0;
    std::memset(r, 0, sizeof *r);
    for (int i = 0; i < HeadWords; ++i) r->anHead[i] = defaults[i];
    return 1;
  }

  // Returns 0 before touching the record when the key is empty, too long or too short. Characters
  // after the last field read are not checked.
  static int Parse(const CString& key, Record* r, int extended, const WCHAR* fallbackName, int fallbackWord) {
    if (key.IsEmpty() || key.GetLength() > kMaxKeyLength || r == nullptr) return 0;
    KeyReader reader(key);
    // One check up front covers the fixed fields. A file key needs 12 + 16 + 20 = 48 characters
    // and a group key 52, with four more when extended is 1.
    if (!reader.Has(4 * HeadWords + kNameLength + 4 * 5 + (extended == 1 ? 4 : 0))) return 0;
    Record parsed{};
    for (WORD& w : parsed.anHead) w = static_cast<WORD>(reader.Hex(4));
    CString name = reader.Take(kNameLength);
    bool control = false;
    for (int i = 0; i < kNameLength; ++i) control = control || name.GetAt(i) < 32;
    // One character below 32 discards the whole name. The replacement is the fallback text and a
    // head word in decimal, such as "Drive File 7".
    if (control) {
      name.Format(u"%s %d", fallbackName, parsed.anHead[fallbackWord]);
      // "Drive Group 65535" has 17 characters and is cut to "Drive Group 6553"; without the cut
      // the copy below would exceed 16 characters.
      name = name.Left(kNameLength);  // the name field holds 16 characters
    }
    // Copies no terminator; the places after a shorter name keep the zeros from the initialization
    // of parsed.
    std::memcpy(parsed.szName, name.GetString(), static_cast<size_t>(name.GetLength()) * sizeof(WCHAR));
    for (WORD& w : parsed.anTail) w = static_cast<WORD>(reader.Hex(4));
    if (extended == 1) parsed.nValue = reader.MoreHex(reader.Hex(4), 4);
    *r = parsed;
    return 1;
  }

  static int Format(const Record* r, CString& key, int extended) {
    if (r == nullptr) return 0;
    CString text;
    for (WORD w : r->anHead) text.AppendFormat(u"%04X", w);
    // The count stops at 16, so a name that fills the field needs no terminator.
    size_t nameLength = 0;
    while (nameLength < kNameLength && r->szName[nameLength] != 0) ++nameLength;
    CString name(r->szName, static_cast<int>(nameLength));
    // Pads on the left to 16 places, which keeps the tail words at a fixed offset.
    text.AppendFormat(u"%16s", name);
    for (WORD w : r->anTail) text.AppendFormat(u"%04X", w);
    // Four digits are the minimum width, not a cut. The value comes last, so a longer one shifts
    // no other field.
    if (extended == 1) text.AppendFormat(u"%04X", r->nValue);
    key = text;
    return 1;
  }

  static int Copy(const Record* source, Record* destination) {
    if (source == nullptr || destination == nullptr) return 0;
    *destination = *source;
    return 1;
  }
};

using FileCodec = KeyCodec<DriveFileRecord, 3>;
using GroupCodec = KeyCodec<DriveGroupRecord, 4>;

}  // namespace

int InitDriveFileRecord(DriveFileRecord* record) { return FileCodec::Init(record, {1, 0xFFFF, 0}); }
int InitDriveGroupRecord(DriveGroupRecord* record) { return GroupCodec::Init(record, {1, 0xFFFF, 0, 0}); }

int ParseDriveFileKey(const CString& key, DriveFileRecord* record, int extended) {
  // Index 2 is the last of the three head words and supplies the number in the fallback name.
  return FileCodec::Parse(key, record, extended, u"Drive File", 2);
}
int ParseDriveGroupKey(const CString& key, DriveGroupRecord* record, int extended) {
  // The group record has four head words, so its last one is index 3.
  return GroupCodec::Parse(key, record, extended, u"Drive Group", 3);
}

int FormatDriveFileKey(const DriveFileRecord* record, CString& key, int extended) {
  return FileCodec::Format(record, key, extended);
}
int FormatDriveGroupKey(const DriveGroupRecord* record, CString& key, int extended) {
  return GroupCodec::Format(record, key, extended);
}

int CopyDriveFileRecord(const DriveFileRecord* source, DriveFileRecord* destination) {
  return FileCodec::Copy(source, destination);
}
int CopyDriveGroupRecord(const DriveGroupRecord* source, DriveGroupRecord* destination) {
  return GroupCodec::Copy(source, destination);
}
