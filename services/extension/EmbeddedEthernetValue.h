// The value text of the configuration tag of a drive with a built-in network adapter, free of host and server:
// the tag's bytes as items of two hexadecimal digits and a blank, counted from the item that holds the first
// decimal digit of the text (with the whole items before it: a first byte may begin with a letter). Bytes 12 to 15 hold the drive's rating code, 32 to 95 the values of the 16 output datalinks and 96 to
// 159 those of the 16 input datalinks; everything else is kept as the host wrote it.
#pragma once
#include <cstdint>
#include <vector>

#include "kpl/afx.h"

namespace embedded_ethernet {

inline constexpr int kDatalinksPerDirection = 16;

// The product types whose configuration tag holds this value: the drives with a built-in network adapter.
inline bool HoldsEmbeddedEthernetValue(long productType) {
  return productType == 140 || productType == 142 || productType == 143;
}

// The decimal parameter numbers of a datalink list text ("1,2,3" or "1,2,3,"); false for an item that is no
// decimal number or a list that does not hold exactly 16 of them.
bool ParseDatalinkList(const CString& csList, std::vector<int>& numbers);

// The exported value with the rating code and the 16 output and 16 input values written in; false (and
// `csNewValue` untouched) without 16 values in each direction, without a digit in the text, or when the text
// ends before the last byte it rewrites.
bool RewriteConfigValue(const CString& csExported, uint32_t lRatingCode, const std::vector<uint32_t>& outputValues,
                        const std::vector<uint32_t>& inputValues, CString& csNewValue);

}  // namespace embedded_ethernet
