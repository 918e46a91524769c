// The texts of the multi-drive adapter's slots: the readers of the lists the drive model hands over (a slot's I/O
// text, the adapter's allowed families; the drive database's lists are read by the shared reader), the
// device list and displacement descriptions the drive database's port validation reads, the rule of a typed
// drive name, the swaps that move a drive to another slot and the duplicate name check. None of them reads
// past its text; a list that cannot be read gives what could be read and says so.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace multi_drive {

constexpr int kDriveSlots = 5;

// A slot's I/O text: "a;b;c;d;n" — the member names of the drive's two data-type pieces and the length of the
// longest of them. Fewer than five fields: no text. A length that is no decimal number reads as 0.
struct SlotIoText {
  std::u16string fields[4];
  int longestName = 0;
};
std::optional<SlotIoText> ReadSlotIoText(std::u16string_view text);

// The allowed family codes of an adapter: "f;f;...;". Empty tokens are skipped; a token that is not a decimal
// number (or beyond the int range) is left out and counted in `rejected`.
std::set<int> ReadAllowedFamilies(std::u16string_view text, int* rejected = nullptr);

// A decimal number (optional sign, digits only, within the int range); nothing else reads.
std::optional<int> ReadDecimal(std::u16string_view text);

// Text content of an XML element: & < > " ' as entities, so that a name cannot change the request.
std::u16string EscapeXmlText(std::u16string_view text);

// The device list offered for an empty slot: one identity per allowed family, then one entry per supported
// drive already in a slot (vendor 10000 + slot) with its text.
struct ExistingDrive {
  int slot = 0;
  std::u16string text;
};
std::u16string DeviceListXml(int brand, int language, const std::set<int>& families,
                             const std::vector<ExistingDrive>& existing);

// The displacement description of a move (o to n, with the drives that give way) or of a delete (n < 0).
struct MovedDrive {
  int from = 0;
  std::u16string name;
  int to = 0;
};
std::u16string DisplacementXml(int original, std::u16string_view name, int replacement,
                               const std::vector<MovedDrive>& moves);

// A typed drive name: a blank becomes "_", any other character but an ASCII letter, digit or "_" is dropped;
// `caret` (a position in the text) moves with the dropped characters.
std::u16string FilterDriveName(std::u16string_view text, int* caret);

// Moving the drive of slot `from` to slot `to`: the drives that give way (each one slot towards `from`, up to
// the first gap) and the swaps that realise the move, in order. `holdsDrive` tells whether a slot holds a drive.
struct SlotMove {
  std::vector<std::pair<int, int>> givesWay;  // (slot, new slot)
  std::vector<std::pair<int, int>> swaps;
};
template <typename HoldsDrive>
SlotMove PlanSlotMove(int from, int to, HoldsDrive holdsDrive) {
  SlotMove move;
  if (from == to) return move;
  const int step = from > to ? 1 : -1;
  int k = to;
  while (k != from && holdsDrive(k)) {
    move.givesWay.emplace_back(k, k + step);
    k += step;
  }
  if (k != from) move.swaps.emplace_back(from, k);
  for (int j = k; j != to; j -= step) move.swaps.emplace_back(j, j - step);
  return move;
}

// The first two slots of 0..lastSlot whose non-empty names are equal without regard to case; empty names (slots
// without a name) are never duplicates of each other.
std::optional<std::pair<int, int>> FindDuplicateDriveName(const std::vector<std::u16string>& names, int lastSlot);

// The OK checks of the slots 0..lastSlot, in their order; the first that fails is the answer.
struct SlotRecord {
  bool present = false;    // a drive in the slot
  bool supported = false;  // a drive of a family the adapter takes
  std::u16string portName;
  std::u16string displayName;
  int longestMember = 0;   // field 5 of the slot's I/O text
};
enum class SlotCheck { Passed, NameMissing, DuplicateName, MemberTooLong, ImproperDrive, Gap };
inline constexpr int kLongestMemberName = 40;
struct SlotCheckResult {
  SlotCheck check = SlotCheck::Passed;
  int slot = -1;        // the slot the message names (the second of two duplicates)
  int allowedName = 0;  // MemberTooLong: the display name's length + 40 - the member length
};
// `skipGaps`: the user agreed to go on with a gap, so the last check is not made.
SlotCheckResult CheckSlots(const std::vector<SlotRecord>& slots, int lastSlot, bool skipGaps = false);

// The mask of a drive's firmware database files below `databasePath`: the family's folder, then "FW", six
// characters of any kind, the configuration code for families 0, 160 and 255 (else four of any kind), ".ddb".
std::u16string DriveTypeFileMask(std::u16string_view databasePath, int brand, int language, int family,
                                 int configCode);

}  // namespace multi_drive
