// The sample-data side of the class registrations: fillers that write recognisable sample values into the OA
// structures of a class (structures that look like a device's answer without a device), and locators that
// tell where the variable-length texts of an instance structure lie. The layer's request paths never call
// them; they are kept with each class in the registry. A filler writes only within the two structure sizes
// it is given.
#pragma once
#include <array>
#include <cstddef>

#include "attributes/ClassRegistry.h"
#include "kpl/base/types.h"

// The value the running number of the class header starts from.
inline constexpr DWORD kFirstRunningNumber = 0x00BAD000;

// The standard part of a class structure: a 16-bit revision at byte 0, then 32-bit values at bytes 2
// (maximum instance), 6 (number of instances) and 10 (the running number). `count` says how many of them
// the class has (nothing for 0); a revision of 0 becomes 1. Each value is written only when the structure
// holds it.
void oa_FillClassHeader(BYTE* classStructure, size_t classSize, WORD count);
// By the number of class attributes in the class's template: none leaves the structure as it is; otherwise
// the revision is the class's effective revision (1 without revision checking), and a count of 1 to 4 fills
// the header. True when anything was written.
bool oa_FillStandardClassAttributes(BYTE* classStructure, size_t classSize, WORD classId);

// The filler of a class that carries no instance sample: its standard class attributes only.
template <WORD ClassId>
bool oa_FillClassAttributesOnly(BYTE* classStructure, size_t classSize, BYTE* /*instanceStructure*/,
                                size_t /*instanceSize*/, WORD /*instance*/) {
  return oa_FillStandardClassAttributes(classStructure, classSize, ClassId);
}
// The identity object (class 1): the identity of the controller model of the kept model text, vendor 1 and the
// sample revision.
bool oa_FillIdentitySample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD instance);
// Class 178: a fixed device description with the time "15-Jul-1997 12:34:56.789".
bool oa_FillClass178Sample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD instance);
// The file manager object (class 794): the six 32-bit values 1, 1, 0, 0, 0x7FFFFFFF, 0.
bool oa_FillClass794Sample(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                           WORD instance);

// Sample values of class 178's instance structure: its leading members with their widths in bytes, then
// the 64-bit time and a zero 32-bit value.
struct OaSampleMember {
  DWORD value;
  BYTE bytes;
};
inline constexpr std::array<OaSampleMember, 8> kClass178Members = {
    {{10000, 2}, {112, 2}, {22358, 2}, {3, 1}, {12801, 2}, {255, 2}, {8, 2}, {256, 4}}};
inline constexpr const char* kClass178Time = "15-Jul-1997 12:34:56.789";

// ---- Locators ----

// One text attribute a locator serves: its number and the width of its length field in bytes; an unlisted
// attribute is answered but left out of the list.
struct OaServedText {
  WORD attribute;
  BYTE lengthBytes;
  bool listed = true;
};

// Where the text of an attribute lies in an instance structure of the class, found through the attribute
// layout of the class's template: the length field at the attribute's place, the characters after it. Both
// null for an attribute not among `texts`, without a structure, or when the template does not place it within
// the registered instance size.
void oa_LocateServedText(WORD classId, WORD attribute, BYTE* structure, const OaServedText* texts, size_t count,
                         BYTE** lengthField, BYTE** text);

namespace sample_detail {
template <OaServedText... Texts>
constexpr size_t ListedCount() {
  return ((Texts.listed ? 1 : 0) + ... + 0);
}
template <OaServedText... Texts>
constexpr std::array<WORD, ListedCount<Texts...>()> ListedAttributes() {
  std::array<WORD, ListedCount<Texts...>()> list{};
  size_t i = 0;
  ((Texts.listed ? (void)(list[i++] = Texts.attribute) : (void)0), ...);
  return list;
}
}  // namespace sample_detail

// The locator of a class's text attributes.
template <WORD ClassId, OaServedText... Texts>
void oa_TextLocator(WORD attribute, BYTE* structure, BYTE** lengthField, BYTE** text, const WORD** served,
                    size_t* servedBytes) {
  static constexpr OaServedText kTexts[] = {Texts...};
  static constexpr auto kServed = sample_detail::ListedAttributes<Texts...>();
  BYTE* foundLength = nullptr;
  BYTE* foundText = nullptr;
  oa_LocateServedText(ClassId, attribute, structure, kTexts, sizeof...(Texts), &foundLength, &foundText);
  if (lengthField != nullptr) *lengthField = foundLength;
  if (text != nullptr) *text = foundText;
  if (served != nullptr) *served = kServed.data();
  if (servedBytes != nullptr) *servedBytes = sizeof kServed;
}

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
