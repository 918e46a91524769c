// The project's own attribute templates loaded into the template table for a fuzz target (once), with the trace
// discarded.
#pragma once
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"
#include "cip/Output.h"

namespace fuzz_templates {

struct ProjectClass {
  WORD classId, revision;
  const char* file;
};
inline constexpr ProjectClass kClasses[] = {{1, 1, "CIP001r01v01"},   {2, 1, "CIP002r01v01"},   {6, 1, "CIP006r01v01"},
                                            {244, 2, "CIP244r02v01"}, {245, 1, "CIP245r01v01"}, {246, 1, "CIP246r01v01"}};

// Must agree with the revision column of kClasses, where 244 is the one class at 2.
inline WORD Revision(WORD classId) { return classId == 244 ? 2 : 1; }
inline void Discard(const char*) {}

// Returns true so that a caller can run it once by initialising a static local, as the attribute
// display target does.
inline bool LoadProjectTemplates() {
  ap_SetRevisionLookup(&Revision);
  for (const ProjectClass& project : kClasses) {
    std::ifstream in(std::string(BRENLOW_TEMPLATE_SOURCE_DIR) + "/" + project.file + ".ADF", std::ios::binary);
    ApTemplateText text;
    text.directory = "C:\\Templates\\";
    text.name = project.file;
    text.extension = ".ADF";
    text.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ApClassOnlySet set;
    OaClassTemplate* block = nullptr;
    size_t blockSize = 0;
    size_t row = 0;
    // A row is added only after its text has parsed, and a failure of either step ends the
    // process, so no input runs against a partly filled table.
    if (ap_ParseTemplateText(text, set, &block, &blockSize, nullptr) != 0 ||
        ap_AddTemplateRow(project.file, project.classId, project.revision, &row) != kRowAdded)
      std::abort();
    ap_SetTemplateRowBlock(row, block, blockSize);
  }
  // The sink changes only after the loop, so output produced while loading still goes to the
  // earlier one.
  as_SetOutputSink(0, &Discard);
  return true;
}

}  // namespace fuzz_templates
