// A fixture for the object attribute library: a temporary file root with a template folder, an empty class
// template table and a trace capture. Templates are written by the test or copied from the project's own
// template files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TraceCapture.h"
#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"
#include "kpl/kpltest.h"

class AttributeLibraryTest : public ::testing::Test {
 protected:
  // The folder "C:\Templates\" under the temporary root.
  static constexpr const char* kFolder = "C:\\Templates\\";

  void SetUp() override {
    std::filesystem::create_directories(Posix("Templates"));
    ap_ClearTemplateTable();
    ap_SetTemplateDirectory(kFolder);
    ap_SetRevisionLookup(&TestRevision);
    ap_SetRegistrationHook(nullptr);
    ap_SetVerboseLookup(nullptr);
  }
  void TearDown() override {
    ap_ClearTemplateTable();
    ap_SetTemplateDirectory("");
    kpl::dl::SetHostExecutable(u"");
    ap_SetRevisionLookup(nullptr);
  }

  // The POSIX path of a folder or file on drive C: of the temporary root.
  std::string Posix(const std::string& relative) const { return root_.path() + "/C/" + relative; }

  void WriteTemplate(const std::string& fileName, const std::string& text) const {
    std::ofstream(Posix("Templates/" + fileName), std::ios::binary) << text;
  }

  // Copies the project's template files into a folder of the root (relative to C:).
  void InstallProjectTemplates(const std::string& folder) const {
    std::filesystem::create_directories(Posix(folder));
    for (const auto& entry : std::filesystem::directory_iterator(BRENLOW_TEMPLATE_DIR))
      std::filesystem::copy_file(entry.path(), Posix(folder) + "/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // Uses the project's templates from the template folder.
  void UseProjectTemplates() { InstallProjectTemplates("Templates"); }

  // Revision 1 for the test classes; the Port object at its object revision 2, as the class revision table has
  // it.
  static WORD TestRevision(WORD classId) { return classId == 244 ? 2 : 1; }

  kpl::test::ScopedFileRoot root_;
  TraceCapture trace_;
};

// A small template header that names the class.
inline std::string TemplateHeader(const char* name = "Sample") {
  return std::string(".NAME = ") + name + "\n.PREFIX = OA_SAMPLE_\n.BASEPREFIX = OA\n";
}
