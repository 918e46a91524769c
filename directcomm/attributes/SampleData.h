// The sample-data side of the class registrations. Sample-data fillers and the text locators over sample
// structures are not carried yet: every class is registered with the filler that writes nothing, and each
// locator answers the list of attributes it serves but no addresses ("no sample data").
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Writes nothing and answers false.
bool oa_NoSampleData(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                     WORD instance);

// A locator that serves the listed attributes and finds no text in any structure.
template <WORD... Served>
void oa_ServedListLocator(WORD /*attribute*/, BYTE* /*structure*/, BYTE** lengthField, BYTE** text, const WORD** served,
                          size_t* servedBytes) {
  static constexpr WORD kServed[] = {Served...};
  if (lengthField != nullptr) *lengthField = nullptr;
  if (text != nullptr) *text = nullptr;
  if (served != nullptr) *served = kServed;
  if (servedBytes != nullptr) *servedBytes = sizeof kServed;
}
