// The revision list of a peripheral card as the drive database gives it: fields each ended by ";", of which the
// second, fourth, sixth ... are revisions written "major.minor"; the other fields are not used.
#pragma once
#include <string_view>
#include <utility>
#include <vector>

namespace safety_card {

struct CardRevisions {
  std::vector<std::pair<int, int>> revisions;  // (major, minor), in the list's order, at most `capacity`
  int skippedFields = 0;                      // revision fields too long or not "digits.digits"
  int ignoredRevisions = 0;                   // well-formed revisions beyond `capacity`
};

// Reads at most `capacity` revisions; a revision field longer than `maxField` characters or not made of a
// decimal major, a point and a decimal minor (each below 100000) is skipped. A last field without its ";" is
// still read. Reads nothing past the text.
CardRevisions ReadCardRevisionList(std::u16string_view text, int capacity, int maxField);

}  // namespace safety_card
