// The line handlers of the template parser and the filling of the template block.
#include "attributes/TemplateParser.h"

#include <algorithm>
#include <cstring>

#include "attributes/TemplateStore.h"
#include "cip/TextFormat.h"

namespace {

// Answered for a line that was dealt with (or reported) and is no keyword.
constexpr int kHandled = 100;
constexpr const char* kExpectingValue = "Expecting Value, 0 assumed";

// Header uses this to choose between two warnings for a one-field line: a setting keyword on its
// own lacks its "= value" part, while other words are reported as unknown.
bool IsSettingKeyword(int keyword) {
  switch (keyword) {
    case kKwName:
    case kKwPrefix:
    case kKwBasePrefix:
    case kKwAsaName:
    case kKwNumber:
    case kKwTypedefName:
    case kKwTypedefPrefix: return true;
    default: return false;
  }
}

// A line that holds ".ENDIA" alone (white space after it allowed).
bool IsEndInstanceLine(const std::string& raw) {
  // The prefix must start the line, so leading white space makes the test fail. ".ENDIA  "
  // matches, while ".ENDIAX" does not, because the search from index 6 finds the X.
  constexpr std::string_view kEnd = ".ENDIA";
  if (raw.compare(0, kEnd.size(), kEnd) != 0) return false;
  return raw.find_first_not_of(" \t\r\v\f", kEnd.size()) == std::string::npos;
}

// Longer text is cut to kHeaderTextChars without a diagnostic.
std::string HeaderText(const std::string& value) { return value.substr(0, kHeaderTextChars); }

// Each end is handled on its own, so text with only one quote loses just that one. A lone quote
// becomes empty after the first step, which is why the second step tests for empty again.
std::string Unquoted(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace

// Must add up the same parts that SetBlock lays out. A section with entries gets one more as its
// end entry, while an empty section gets none: 3 instance entries and 0 class entries make 4 table
// slots.
size_t ap_TemplateBlockSize(const ApTemplateCounts& counts) {
  const size_t entries = (counts.instanceEntries != 0 ? counts.instanceEntries + 1 : 0) +
                         (counts.classEntries != 0 ? counts.classEntries + 1 : 0);
  return sizeof(OaClassTemplate) + entries * sizeof(OaAttributeEntry) + counts.descriptors * sizeof(OaFieldDescriptor) +
         counts.nameBytes + kTemplateSpareBytes;
}

// The text and the set are kept by address, not copied, so both must outlive the pass. Reading
// starts in the template's own text; ClassOnlySet may later point source_ at the set's text.
ApTemplatePass::ApTemplatePass(Mode mode, const ApTemplateText& text, ApClassOnlySet& set)
    : mode_(mode), text_(&text), set_(set), source_(&text.bytes) {}

// Divides the block in the order header, instance table, class table, descriptors, names. The
// names come last because they are plain bytes of varying length and would upset the alignment of
// whatever followed them.
void ApTemplatePass::SetBlock(BYTE* block, size_t size, const ApTemplateCounts& counts) {
  limits_ = counts;
  block_ = block;
  blockSize_ = size;
  BYTE* next = block + sizeof(OaClassTemplate);
  // The table pointer of an empty section stays null. TakeEntry and FinishBlock both rely on that.
  if (counts.instanceEntries != 0) {
    instanceTable_ = reinterpret_cast<OaAttributeEntry*>(next);
    next += (counts.instanceEntries + 1) * sizeof(OaAttributeEntry);
  }
  if (counts.classEntries != 0) {
    classTable_ = reinterpret_cast<OaAttributeEntry*>(next);
    next += (counts.classEntries + 1) * sizeof(OaAttributeEntry);
  }
  descriptors_ = reinterpret_cast<OaFieldDescriptor*>(next);
  next += counts.descriptors * sizeof(OaFieldDescriptor);
  names_ = reinterpret_cast<char*>(next);
}

bool ApTemplatePass::Run() {
  // A null block here means the caller could not get memory; it is reported as a fatal diagnostic
  // like those of the text itself.
  if (loading() && block_ == nullptr) {
    Report("Memory Allocation Failure", kSeverityFatal);
    return false;
  }
  int last = kKwNone;
  std::string line;
  while (!abort_ && !stop_ && NextLine(line)) {
    const int keyword = Dispatch(line, false);
    // Handlers that have already reported a line answer kHandled, so kKwNone reaches this point
    // only for a line nobody has complained about, such as an attribute line before any class name
    // or prefix was set.
    if (keyword == kKwNone) Report("Unknown Keyword!", kSeverityWarning);
    // Comments may follow the closing keyword without causing the warning below; a .SKIP line
    // there does replace it as the last keyword.
    if (keyword != kKwComment) last = keyword;
  }
  // A class-only set taken from an earlier load ends the file as its own file did.
  if (stop_) last = kKwEndClassAttributes;
  if (!abort_ && last != kKwEndClassAttributes) Report("CLASS Attributes Must End File", kSeverityWarning);
  if (!abort_ && loading()) FinishBlock();
  return !abort_;
}

int ApTemplatePass::Dispatch(const std::string& line, bool inChain) {
  if (line.compare(0, 8, ".COMMENT") == 0) return kKwComment;
  if (line.compare(0, 5, ".SKIP") == 0) {
    // A skipped line in an attribute section uses up a number, so the attributes after it keep
    // their places. Header lines, structure members and chain lines have no number to use up.
    if (headerDone_ && !inTypedef_ && !inChain) ++attributeNumber_;
    return kKwSkip;
  }
  const Fields fields = SplitFields(line);
  // Only a warning: the line still goes to its handler, which may report it a second time.
  if (line[0] == '.' && ap_KeywordNumber(fields[0]) == kKwNone) Report("Unknown Keyword", kSeverityWarning);
  // Members of a structure type go to SectionLine even though the header is not finished yet.
  if (!headerDone_ && !inTypedef_) return Header(fields);
  return SectionLine(fields, inChain);
}

// A value that is itself a keyword stands for that keyword's number; other text is read as a
// number.
WORD ApTemplatePass::NumberSetting(const std::string& value) {
  const int keyword = ap_KeywordNumber(value);
  return keyword != kKwNone ? static_cast<WORD>(keyword) : NumberField(value, kExpectingValue);
}

void ApTemplatePass::CheckClassIdentity() {
  if (!className_.empty() && classPrefix_.empty()) Report("Missing #define Prefix", kSeverityWarning);
  if (className_.empty() && !classPrefix_.empty()) Report("Missing Class Name", kSeverityFatal);
  // Marking the default as given keeps this warning to one per pass.
  if (!basePrefixGiven_) {
    Report("Missing Baseline Prefix, OA assumed", kSeverityWarning);
    basePrefix_ = "OA";
    basePrefixGiven_ = true;
  }
}

// Lines before the first attribute line: settings, comments and the start of structure type definitions.
int ApTemplatePass::Header(const Fields& fields) {
  const size_t count = fields.size();
  const int keyword = ap_KeywordNumber(fields[0]);
  if (count > 3) {
    // Tested before the class name, because a pending typedef name or prefix makes this line the
    // first member of a structure type, not the first attribute. EndTypedef clears both, so the
    // next long line is judged afresh.
    if (!typedefName_.empty() || !typedefPrefix_.empty()) {
      if (typedefName_.empty())
        Report("Missing Typedef Name", kSeverityFatal);
      else if (typedefPrefix_.empty())
        Report("Missing Typedef Prefix", kSeverityFatal);
      if (abort_) return kHandled;
      // The type borrows the class name and prefix fields while its members are read; EndTypedef
      // joins them into the type's name and then puts the saved values back.
      savedName_ = className_;
      savedPrefix_ = classPrefix_;
      className_ = typedefName_;
      classPrefix_ = typedefPrefix_;
      inTypedef_ = true;
      typedefFirst_ = nullptr;
      return SectionLine(fields, false);
    }
    if (className_.empty() && classPrefix_.empty()) return kKwNone;
    CheckClassIdentity();
    if (abort_) return kHandled;
    // The first attribute line skips SectionLine and its increment, so it takes attributeNumber_
    // as it stands: 1 by default, or exactly the value set in the header.
    headerDone_ = true;
    section_ = Section::Instance;
    if (count == 4) {
      Report("Expecting More Fields", kSeverityWarning);
      return kHandled;
    }
    return AttributeLine(fields);
  }
  if (count == 1) {
    // The template has no instance attributes. The number goes to 0 because SectionLine increments
    // before use, which gives the first class attribute number 1.
    if (keyword == kKwEndInstanceAttributes) {
      if (className_.empty() && classPrefix_.empty()) return kKwNone;
      CheckClassIdentity();
      if (abort_) return kHandled;
      headerDone_ = true;
      section_ = Section::Class;
      attributeNumber_ = 0;
      return keyword;
    }
    if (keyword >= kKwClass1 && keyword <= kKwClass9) {
      Report("'CLASS' keyword before '.ENDIA'", kSeverityWarning);
      return kHandled;
    }
    if (keyword == kKwTypedef) return keyword;
    Report(IsSettingKeyword(keyword) ? "Expecting More Fields" : "Unknown First Field Keyword", kSeverityWarning);
    return kHandled;
  }
  if (count == 2) {
    Report("Expecting Keyword (NIP)", kSeverityWarning);
    return kHandled;
  }
  if (fields[1] != "=") {
    Report("Expecting '=' for Second Keyword", kSeverityWarning);
    return kHandled;
  }
  const std::string& value = fields[2];
  switch (keyword) {
    case kKwNumber: attributeNumber_ = NumberSetting(value); break;
    case kKwName: className_ = HeaderText(value); break;
    case kKwPrefix: classPrefix_ = HeaderText(value); break;
    case kKwTypedefName: typedefName_ = HeaderText(value); break;
    case kKwTypedefPrefix: typedefPrefix_ = HeaderText(value); break;
    case kKwBasePrefix:
      basePrefix_ = HeaderText(value);
      basePrefixGiven_ = true;
      break;
    // The quotes are removed before the cut, so they don't count towards the length limit.
    case kKwAsaName: displayName_ = HeaderText(Unquoted(value)); break;
    default: Report("Unknown First Field Keyword", kSeverityWarning); return kHandled;
  }
  return keyword;
}

// Lines of the attribute sections and of structure type definitions; `inChain` for the lines of a NEXT
// chain, which use no attribute number.
int ApTemplatePass::SectionLine(const Fields& fields, bool inChain) {
  // Advances before the line is checked, so a line rejected below still uses up a number. Cases
  // that must not do so set the number themselves or take the step back.
  if (!inTypedef_ && !inChain) ++attributeNumber_;
  const size_t count = fields.size();
  const int keyword = ap_KeywordNumber(fields[0]);
  if (count > 3) {
    if (inTypedef_ || inChain) return FieldLine(fields);
    if (count == 4) {
      Report("Expecting More Fields", kSeverityWarning);
      return kHandled;
    }
    return AttributeLine(fields);
  }
  if (count == 3) {
    if (fields[1] != "=") {
      Report("Expecting '=' for Second Keyword", kSeverityWarning);
      return kHandled;
    }
    if (keyword != kKwNumber) {
      Report("Unknown CIA Keyword One", kSeverityWarning);
      return kHandled;
    }
    // The next line advances the number onto the value.
    attributeNumber_ = static_cast<WORD>(NumberSetting(fields[2]) - 1);
    return keyword;
  }
  if (count == 2) {
    Report("Expecting Keyword (IP)", kSeverityWarning);
    return kHandled;
  }
  switch (keyword) {
    // Reading does not stop here. Lines after it are still parsed, and a different one other than
    // a comment makes Run warn about how the file ends.
    case kKwEndClassAttributes: return keyword;
    case kKwEndInstanceAttributes:
      // A second .ENDIA, or one inside a structure type, falls through to the warning and leaves
      // the section and its number alone.
      if (inTypedef_ || section_ == Section::Class) break;
      section_ = Section::Class;
      attributeNumber_ = 0;
      return keyword;
    case kKwEndTypedef:
      if (!inTypedef_) break;
      EndTypedef();
      return keyword;
    case kKwTypedef: return keyword;
    default:
      if (keyword >= kKwClass1 && keyword <= kKwClass9) return ClassOnlySet(keyword);
      break;
  }
  Report("Unknown CIA Keyword One", kSeverityWarning);
  return kHandled;
}

// An attribute line: name, type, count, end word, GAP, flags, Notify.
int ApTemplatePass::AttributeLine(const Fields& fields) {
  // Taken before ProcessNext runs, because a number setting met in the chain would change
  // attributeNumber_.
  const WORD number = attributeNumber_;
  const AdfTypeCode type = TypeField(fields[1]);
  const WORD count = NumberField(fields[2], kExpectingValue);
  const int end = ap_KeywordNumber(fields[3]);
  const SHORT gap = static_cast<SHORT>(NumberField(fields[4], kExpectingValue));
  const AdfOpsMask opsMask = fields.size() > 5 ? FlagField(fields[5]) : 0;
  const ULONGLONG notify = fields.size() > 6 ? NotifyField(fields[6]) : 0;
  // An unknown end word is only a warning; the entry is still made, with no chain behind it.
  if (end != kKwEnd && end != kKwNext && end != kKwEndStruct) Report("Unknown ADF Keyword", kSeverityWarning);
  CheckGap(gap);
  const OaFieldDescriptor* next = nullptr;
  if (end == kKwNext) {
    next = ProcessNext();
    if (abort_) return end;
  }
  OaAttributeEntry* entry = TakeEntry();
  // In the counting pass TakeEntry gives no slot. Filling a throwaway entry still runs
  // FillDescriptor, which counts the name's bytes and reports undefined structure types.
  OaAttributeEntry ignored{};
  if (entry == nullptr) entry = &ignored;
  entry->attribute = static_cast<SHORT>(number);
  entry->gap = gap;
  entry->opsMask = opsMask;
  entry->notify = notify;
  FillDescriptor(&entry->field, fields[0], type, fields[1], count, next);
  return end != kKwNone ? end : kHandled;
}

// A field line of a NEXT chain or a structure type: name, type, count, end word.
int ApTemplatePass::FieldLine(const Fields& fields) {
  // Recursion through ProcessNext means the end of a chain is finished first: for A NEXT, B NEXT,
  // C, descriptors are taken in the order C, B, A, and each gets the one after it as its next.
  chainResult_ = nullptr;
  if (fields.size() > 4) Report("Expecting Field Line; Extra Fields Ignored", kSeverityWarning);
  const AdfTypeCode type = TypeField(fields[1]);
  const WORD count = NumberField(fields[2], kExpectingValue);
  const int end = ap_KeywordNumber(fields[3]);
  // END belongs to attribute lines; a structure type ends its members with ENDSTRUCT.
  if ((end == kKwEnd && inTypedef_) || (end != kKwEnd && end != kKwNext && end != kKwEndStruct))
    Report("Unknown ADF Keyword", kSeverityWarning);
  const OaFieldDescriptor* next = nullptr;
  if (end == kKwNext) {
    next = ProcessNext();
    if (abort_) return end;
  }
  // Its name isn't stored either. The line before it links straight to the member after it, and
  // typedefFirst_ stays on that later member.
  if (inTypedef_ && type == kAdfStructure) {
    chainResult_ = next;  // a plain STRUCTURE member makes no descriptor
    return end != kKwNone ? end : kHandled;
  }
  OaFieldDescriptor* descriptor = TakeDescriptor();
  OaFieldDescriptor ignored{};
  FillDescriptor(descriptor != nullptr ? descriptor : &ignored, fields[0], type, fields[1], count, next);
  // Outer lines of a chain come here after inner ones, so the last assignment is the chain's first
  // member, which is where a field of this type must begin.
  if (inTypedef_) typedefFirst_ = descriptor;
  chainResult_ = descriptor;
  return end != kKwNone ? end : kHandled;
}

// Reads the line that follows an end word NEXT (comments and .SKIP lines passed over) and answers the
// descriptor it made. Chains nest one level per line; a chain deeper than the limit is fatal.
const OaFieldDescriptor* ApTemplatePass::ProcessNext() {
  // Each level is a nested call through Dispatch, SectionLine and FieldLine, so this limit also
  // bounds the stack. The 200th nested NEXT is still read; the 201st is fatal.
  if (nextDepth_ >= kMaxNextDepth) {
    Report("Exceeded called limit in ap_ProcessNEXT()!", kSeverityFatal);
    return nullptr;
  }
  ++nextDepth_;
  const OaFieldDescriptor* made = nullptr;
  std::string line;
  for (;;) {
    if (!NextLine(line)) {
      if (!abort_) Report("Premature End of File", kSeverityFatal);
      break;
    }
    // Cleared for each line so that one making no descriptor, such as a rejected line, ends the
    // chain with null and not with an earlier result.
    chainResult_ = nullptr;
    const int keyword = Dispatch(line, true);
    if (abort_) break;
    if (keyword == kKwComment || keyword == kKwSkip) continue;
    made = chainResult_;
    break;
  }
  --nextDepth_;
  chainResult_ = nullptr;
  return made;
}

// .CLASS1 to .CLASS9: the class attributes of a class-only set. A set loaded earlier lends its table;
// otherwise its file is read (once, in the counting pass) and its class attribute lines are parsed in place
// of the rest of this file.
int ApTemplatePass::ClassOnlySet(int keyword) {
  // Relies on the nine class keywords being numbered consecutively: .CLASS3 is kKwClass1 + 2 and
  // gives 3.
  const int number = keyword - kKwClass1 + 1;
  if (inTypedef_) {
    Report("'CLASS' keyword not Valid in Typedef", kSeverityWarning);
    return kHandled;
  }
  if (section_ == Section::Instance) {
    Report("'CLASS' keyword before '.ENDIA'", kSeverityWarning);
    return kHandled;
  }
  // In the loading pass set_.number already holds the counting pass's choice, so meeting the same
  // number again is accepted. A class keyword inside a set's own file is refused, so sets don't
  // nest.
  if (readingSet_ || (set_.number != 0 && set_.number != number)) {
    const ApTemplateText& open = set_.number != 0 ? set_.text : *text_;
    Report(
        FormatText("File %s%s%s is Already Opened", open.directory.c_str(), open.name.c_str(), open.extension.c_str()),
        kSeverityFatal);
    return kHandled;
  }
  // The choice between a shared table and a file is made only while counting and is carried over
  // in set_. Both passes therefore follow the same path over the same text, and the counts stay
  // valid for loading.
  if (!loading()) {
    set_.number = number;
    const WORD setClass = static_cast<WORD>(kClassOnlySetBase + number);
    // The lookup answers the row count when it finds nothing. Sets are kept under their own class
    // numbers, starting above kClassOnlySetBase, at revision 1.
    if (const size_t row = ap_FindTemplateRow(setClass, 1); row < ap_CountTemplateRows()) {
      const ApTemplateRow* shared = ap_GetTemplateRow(row);
      set_.shared = true;
      // A row without a block still counts as shared; this template then ends up with a null class
      // table.
      set_.sharedTable = shared != nullptr && shared->block != nullptr ? shared->block->classTable : nullptr;
    } else {
      set_.text.directory = text_->directory;
      set_.text.name = ap_TemplateFileName(static_cast<WORD>(number), 1, false);
      set_.text.extension = kTemplateExtension;
      const std::string file = set_.text.directory + set_.text.name + set_.text.extension;
      switch (ap_ReadTemplateText(set_.text)) {
        case ApReadResult::Ok: set_.read = true; break;
        case ApReadResult::Missing: Report("Missing 'Class Only' Input File", kSeverityFatal); break;
        case ApReadResult::CannotOpen: Report("Cannot Open File " + file, kSeverityFatal); break;
        case ApReadResult::TooLarge:
          Report(FormatText("File %s Exceeds %zu Bytes", file.c_str(), kMaxTemplateFileBytes), kSeverityFatal);
          break;
      }
      if (abort_) return kHandled;
    }
  }
  if (set_.shared) {
    // Ends the loop in Run, so nothing after this line is read.
    stop_ = true;
    return keyword;
  }
  // The set file takes the place of this one: its lines up to its .ENDIA are passed over.
  source_ = &set_.text.bytes;
  position_ = 0;
  readingSet_ = true;
  std::string raw;
  // These are raw lines that do not go through Dispatch, so the set's header settings and instance
  // attributes neither take effect nor add to the counts.
  for (;;) {
    if (!NextRawLine(raw)) {
      Report("Premature End Of File", kSeverityFatal);
      return kHandled;
    }
    if (IsEndInstanceLine(raw)) break;
  }
  // Takes back the step SectionLine made for the .CLASS line itself: 0 after .ENDIA, 1 on this
  // line, 0 again here, so the set's first class attribute gets number 1.
  --attributeNumber_;
  return keyword;
}

void ApTemplatePass::EndTypedef() {
  // The name must be joined before the class name is restored below. It is cut to the field length
  // limit so that it can equal a type field. Types past kMaxTypedefs are dropped without a message
  // here, and a field that uses one is then reported as undefined.
  if (typedefs_.size() < kMaxTypedefs)
    typedefs_.push_back({(classPrefix_ + className_).substr(0, kMaxFieldChars), typedefFirst_});
  inTypedef_ = false;
  typedefName_.clear();
  typedefPrefix_.clear();
  className_ = savedName_;
  classPrefix_ = savedPrefix_;
  typedefFirst_ = nullptr;
}

// Two attributes of one section with the same GAP: the Get Attributes All order takes the first.
void ApTemplatePass::CheckGap(SHORT gap) {
  // Loading skips the check, since counting has covered the same lines. Zero and negative gaps are
  // not tracked and may repeat.
  if (loading() || gap <= 0) return;
  std::vector<bool>& seen = gapsSeen_[section_ == Section::Instance ? 0 : 1];
  // Sized on first use, with one flag for each value up to 32767, the largest SHORT. The sections
  // have separate flags, so an instance and a class attribute may share a GAP.
  if (seen.empty()) seen.resize(0x8000);
  if (seen[gap]) Report(FormatText("Duplicate GAP %d; the First Attribute Keeps It", gap), kSeverityWarning);
  seen[gap] = true;
}

void ApTemplatePass::FillDescriptor(OaFieldDescriptor* descriptor, const std::string& name, AdfTypeCode type,
                                    const std::string& typeText, WORD count, const OaFieldDescriptor* next) {
  // Type 0 means the text is no built-in type. Only types already ended by EndTypedef can be
  // found, and the first of two with the same name wins.
  if (type == 0) {
    // A structure type's name: the field continues into the type's members.
    type = kAdfStructure;
    auto known =
        std::find_if(typedefs_.begin(), typedefs_.end(), [&](const Typedef& entry) { return entry.name == typeText; });
    if (known == typedefs_.end()) {
      Report("Undefined Typedef Address", kSeverityWarning);
      next = nullptr;
    } else {
      // The members are shared, not copied: all fields of this type point at the same descriptors.
      // While counting this is null, but the lookup above still gives the same warnings.
      next = known->first;
    }
  }
  descriptor->name = StoreName(name);
  descriptor->type = type;
  descriptor->count = count;
  descriptor->next = next;
}

// Names are stored without their double quotes; a name that begins with two double quotes is none.
const char* ApTemplatePass::StoreName(const std::string& text) {
  if (text.compare(0, 2, "\"\"") == 0) return nullptr;
  const std::string name = text.empty() || text.front() != '"' ? text : Unquoted(text);
  // Includes the terminator: "Serial" in quotes is stored as 6 characters and takes 7 bytes. An
  // empty name still takes 1.
  const size_t bytes = name.size() + 1;
  if (!loading()) {
    counts_.nameBytes += bytes;
    return nullptr;
  }
  // The subtraction cannot wrap, because this check keeps the used bytes at or below the limit.
  if (bytes > limits_.nameBytes - counts_.nameBytes) {
    Report("Memory Allocation Failure", kSeverityFatal);
    return nullptr;
  }
  char* stored = names_ + counts_.nameBytes;
  std::memcpy(stored, name.c_str(), bytes);
  counts_.nameBytes += bytes;
  return stored;
}

// The same counters serve both passes: while counting they grow without a bound, and while loading
// they are the index of the next free slot.
OaAttributeEntry* ApTemplatePass::TakeEntry() {
  const bool instance = section_ == Section::Instance;
  size_t& used = instance ? counts_.instanceEntries : counts_.classEntries;
  if (!loading()) {
    ++used;
    return nullptr;
  }
  OaAttributeEntry* table = instance ? instanceTable_ : classTable_;
  // The limit leaves out the end entry, so the table's last slot stays zero as the block was
  // handed over. A null table means counting saw no entry for this section.
  if (table == nullptr || used >= (instance ? limits_.instanceEntries : limits_.classEntries)) {
    Report("Memory Allocation Failure", kSeverityFatal);
    return nullptr;
  }
  return &table[used++];
}

OaFieldDescriptor* ApTemplatePass::TakeDescriptor() {
  if (!loading()) {
    ++counts_.descriptors;
    return nullptr;
  }
  if (counts_.descriptors >= limits_.descriptors) {
    Report("Memory Allocation Failure", kSeverityFatal);
    return nullptr;
  }
  return &descriptors_[counts_.descriptors++];
}

// Reached only when loading had no fatal diagnostic; until then the header's table pointers are
// not set.
void ApTemplatePass::FinishBlock() {
  OaClassTemplate* header = reinterpret_cast<OaClassTemplate*>(block_);
  header->instanceTable = counts_.instanceEntries != 0 ? instanceTable_ : nullptr;
  // A shared table lies in another template's block and is only pointed to, so that block must
  // stay in place as long as this one is used.
  header->classTable = set_.shared ? set_.sharedTable : counts_.classEntries != 0 ? classTable_ : nullptr;
}
