// Names of attributes and of their fields for displays that show values without a template walk.
#include <string>

#include "attributes/AdfSyntax.h"
#include "attributes/AttributeDisplay.h"
#include "attributes/TemplateLoader.h"

namespace {

constexpr size_t kFieldNameChars = 39;
constexpr const char* kSizeName = "{SIZE}";

// A missing field and a field without a name both read as empty, so callers need only one test.
std::string NameOf(const OaFieldDescriptor* field) {
  return field != nullptr && field->name != nullptr ? field->name : "";
}

// The whole type code is compared, so a listed type with any further flag bit set gets the unknown
// text.
const char* PlaceholderOf(AdfTypeCode type) {
  switch (type) {
    case 0x111: return "{8 BIT DECIMAL INTEGER LIST}";
    case 0x112: return "{16 BIT DECIMAL INTEGER LIST}";
    case 0x113: return "{32 BIT DECIMAL INTEGER LIST}";
    case 0x141: return "{8 BIT HEX INTEGER LIST}";
    case 0x142: return "{16 BIT HEX INTEGER LIST}";
    case 0x143: return "{32 BIT HEX INTEGER LIST}";
    case 0x151: return "{STRING}";
    case 0x153: return "{32 BIT ASCII ARRAY}";
    case 0x163: return "{32 BIT FLOAT ARRAY}";
    case 0x164: return "{64 BIT FLOAT ARRAY}";
    case 0x2041: return "{FORMAL DATA TYPE}";
    default: return "{*UNKNOWN DATA FORMAT*}";
  }
}

}  // namespace

std::string oa_GetAttributeName(WORD classId, WORD instance, WORD attribute) {
  const OaFieldDescriptor* first = as_FindTemplateAttribute(classId, 0, instance != 0 ? 1 : 0, attribute);
  if (first == nullptr) return {};
  const std::string name = NameOf(first);
  // An unnamed first field is typically a count in front of the data, so the second field's name
  // stands for the attribute. Without a second field the name stays empty.
  return name.empty() ? NameOf(first->next) : name;
}

// The answer depends on the template alone, not on `fieldNumber`: asking a three-member structure
// for field 5 gives an empty name but still answers 3. `name` may be null when only the count is
// wanted.
WORD oa_GetAttributeFieldName(WORD classId, WORD instance, WORD attribute, WORD fieldNumber, std::string* name) {
  if (name != nullptr) name->clear();
  const OaFieldDescriptor* first = as_FindTemplateAttribute(classId, 0, instance != 0 ? 1 : 0, attribute);
  if (first == nullptr) return 0;
  std::string found;
  WORD answer = 0;
  if ((first->type & kAdfStructure) != 0) {
    WORD members = 0;
    // Runs on after the wanted member is found, because the answer is the count of all descriptors
    // behind the marker.
    for (const OaFieldDescriptor* member = first->next; member != nullptr; member = member->next) {
      ++members;
      if (members == fieldNumber) found = NameOf(member).empty() ? kSizeName : NameOf(member);
    }
    answer = members;
  } else if (NameOf(first).empty() && first->next != nullptr) {
    // An unnamed field with another behind it is shown as a size and data pair. Field 0 and
    // numbers from 3 up get the placeholder for the data field's type.
    const OaFieldDescriptor* dataField = first->next;
    if (fieldNumber == 1)
      found = kSizeName;
    else if (fieldNumber == 2)
      found = NameOf(dataField);
    else
      found = PlaceholderOf(dataField->type);
    answer = 2;
  }
  // Cut only here, so names and placeholders obey the same limit.
  if (name != nullptr) *name = found.substr(0, kFieldNameChars);
  return answer;
}
