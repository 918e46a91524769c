// One pass of the template parser over a template file held in memory. The first pass (counting) checks the
// file, reports its diagnostics and counts the memory the template needs; the second pass (loading) runs the
// same code over the same text and fills one memory block sized by the first. Both passes read the text that
// was read once from the file, so the second can never need more than the first counted.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "attributes/ClassTemplate.h"

// The largest template file read; larger files are refused.
inline constexpr size_t kMaxTemplateFileBytes = 1u << 20;
// Spare bytes at the end of every template block.
inline constexpr size_t kTemplateSpareBytes = 200;
// Deepest chain of NEXT lines; a deeper one is a fatal diagnostic.
inline constexpr int kMaxNextDepth = 200;
// Limits of the line format.
inline constexpr size_t kMaxLineChars = 255;
inline constexpr size_t kMaxFieldChars = 41;
inline constexpr size_t kMaxFields = 7;
inline constexpr size_t kMaxTypedefs = 20;
inline constexpr size_t kMaxNestedLiterals = 20;
inline constexpr size_t kHeaderTextChars = 79;

// Severities of a diagnostic.
inline constexpr int kSeverityFatal = 2;
inline constexpr int kSeverityWarning = 3;

// The text of one template file and the parts of its name that messages show.
struct ApTemplateText {
  std::string directory;
  std::string name;
  std::string extension;
  std::string bytes;
};

enum class ApReadResult { Ok, Missing, CannotOpen, TooLarge };
// Reads the file directory + name + extension once, at most kMaxTemplateFileBytes.
ApReadResult ap_ReadTemplateText(ApTemplateText& text);

// The class-only attribute set a template takes its class attributes from; carried from the first pass
// into the second.
struct ApClassOnlySet {
  int number = 0;                                 // 1-9 when the template names a set
  bool shared = false;                            // the set was loaded earlier: its table is used
  const OaAttributeEntry* sharedTable = nullptr;  // that table
  bool read = false;                              // the set's file was read for this load
  ApTemplateText text;                            // that file, read once
};

// What the first pass counted: the second pass's block is sized from it.
struct ApTemplateCounts {
  size_t instanceEntries = 0;  // attribute lines of the instance section
  size_t classEntries = 0;     // attribute lines of the class section
  size_t descriptors = 0;      // field lines
  size_t nameBytes = 0;        // names with their terminators
};

// The block size for the counts: header, both tables with their end entries, descriptors, names, spare.
size_t ap_TemplateBlockSize(const ApTemplateCounts& counts);

class ApTemplatePass {
 public:
  enum class Mode { Counting, Loading };

  ApTemplatePass(Mode mode, const ApTemplateText& text, ApClassOnlySet& set);
  // Loading: the zeroed block of ap_TemplateBlockSize(counts) bytes and the first pass's counts.
  void SetBlock(BYTE* block, size_t size, const ApTemplateCounts& counts);
  // Runs the pass; false after a fatal diagnostic.
  bool Run();

  const ApTemplateCounts& counts() const { return counts_; }
  DWORD linesRead() const { return lineNumber_; }
  WORD warnings() const { return warnings_; }
  WORD errors() const { return errors_; }
  // The display name of ".ASANAME" (quotes removed), empty when none was given.
  const std::string& displayName() const { return displayName_; }

  // A diagnostic: severity 3 counts a warning, 2 an error and stops the pass. The counting pass writes it to
  // the trace as "%s - %s; %s" (at most 127 characters); the loading pass only counts it.
  void Report(const std::string& message, int severity);

 private:
  using Fields = std::vector<std::string>;
  enum class Section { Instance, Class };
  struct Typedef {
    std::string name;  // prefix and name joined
    const OaFieldDescriptor* first;
  };

  // Lines (TemplateLines.cpp).
  bool NextRawLine(std::string& line);
  bool NextLine(std::string& line);
  void PassOverLiteral(int kind);
  Fields SplitFields(const std::string& line);
  WORD NumberField(const std::string& text, const char* notDigitMessage);
  ULONGLONG NotifyField(const std::string& text);
  AdfTypeCode TypeField(const std::string& text);
  AdfOpsMask FlagField(const std::string& text);

  // Dispatch (TemplateParser.cpp).
  int Dispatch(const std::string& line, bool inChain);
  int Header(const Fields& fields);
  int SectionLine(const Fields& fields, bool inChain);
  int AttributeLine(const Fields& fields);
  int FieldLine(const Fields& fields);
  const OaFieldDescriptor* ProcessNext();
  int ClassOnlySet(int keyword);
  WORD NumberSetting(const std::string& value);
  void EndTypedef();
  void CheckClassIdentity();
  void CheckGap(SHORT gap);
  void FillDescriptor(OaFieldDescriptor* descriptor, const std::string& name, AdfTypeCode type,
                      const std::string& typeText, WORD count, const OaFieldDescriptor* next);
  const char* StoreName(const std::string& text);
  OaAttributeEntry* TakeEntry();
  OaFieldDescriptor* TakeDescriptor();
  void FinishBlock();
  bool loading() const { return mode_ == Mode::Loading; }

  Mode mode_;
  const ApTemplateText* text_;
  ApClassOnlySet& set_;
  const std::string* source_;  // the text being read: the file's, or the class-only set's
  size_t position_ = 0;
  DWORD lineNumber_ = 0;
  bool abort_ = false;
  bool stop_ = false;  // the rest of the input is not read (a shared class-only set)
  WORD warnings_ = 0;
  WORD errors_ = 0;

  WORD attributeNumber_ = 1;
  Section section_ = Section::Instance;
  bool headerDone_ = false;
  bool inTypedef_ = false;
  bool readingSet_ = false;
  int nextDepth_ = 0;
  const OaFieldDescriptor* chainResult_ = nullptr;

  std::string className_, classPrefix_, basePrefix_, displayName_, typedefName_, typedefPrefix_;
  std::string savedName_, savedPrefix_;
  bool basePrefixGiven_ = false;
  std::vector<Typedef> typedefs_;
  const OaFieldDescriptor* typedefFirst_ = nullptr;
  std::array<bool, 4> literalOpen_{};
  std::vector<int> literalStack_;
  std::vector<bool> gapsSeen_[2];

  ApTemplateCounts counts_;  // counting: what is counted; loading: what is used
  ApTemplateCounts limits_;  // loading: what the first pass counted
  BYTE* block_ = nullptr;
  size_t blockSize_ = 0;
  OaAttributeEntry* instanceTable_ = nullptr;
  OaAttributeEntry* classTable_ = nullptr;
  OaFieldDescriptor* descriptors_ = nullptr;
  char* names_ = nullptr;
};
