// The revision list of a peripheral card as the drive database gives it: fields each ended by ";", of which the
// second, fourth, sixth ... are revisions written "major.minor"; the other fields are not used. The list is
// read by the shared reader (PVComponents/DriveDbLists.h); the card's limits are applied to what it hands out.
#pragma once
#include <string_view>
#include <utility>
#include <vector>

namespace safety_card {

struct CardRevisions {
  bool bRefused = false;                      // the shared reader refused the list: nothing of it is read
  std::vector<std::pair<int, int>> revisions;  // (major, minor), in the list's order, at most `capacity`
  int skippedFields = 0;                      // revision fields too long or not "digits.digits"
  int ignoredRevisions = 0;                   // well-formed revisions beyond `capacity`
};

// Reads at most `capacity` revisions; a revision field longer than `maxField` characters or not made of a
// decimal major, a point and a decimal minor (each below 100000) is skipped. A field without its closing ";"
// is no field: a cut list must not read as another revision.
CardRevisions ReadCardRevisionList(std::u16string_view text, int capacity, int maxField);

}  // namespace safety_card
