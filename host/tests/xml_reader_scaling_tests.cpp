// The host's readers of outside XML (project files and the module catalogue) are linear in their input:
// sixteen times the attributes is about sixteen times the work, on one element or spread over many.
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "InputScaling.h"
#include "ProjectFile.h"
#include "model_fixture.h"

namespace host::test {
namespace {

using XmlReaderScalingTest = ModelTest;

TEST_F(XmlReaderScalingTest, ProjectAndCatalogueFilesReadInTimeLinearInTheirAttributes) {
  for (size_t perElement : {size_t{0}, size_t{100}}) {
    const char* layout = perElement == 0 ? "all on the root" : "100 to an element";
    const double project = testsupport::SixteenfoldInputRatio([&](size_t count) {
      Project read;
      std::string error;
      EXPECT_FALSE(ReadProjectXml(read, testsupport::AttributeDocument("Project", "Module", count, perElement), &error));
      EXPECT_FALSE(error.empty());
      read.Close();
    });
    EXPECT_LT(project, testsupport::kLinearGrowthLimit) << "project file, " << layout;
    const double catalogue = testsupport::SixteenfoldInputRatio([&](size_t count) {
      std::string error;
      EXPECT_FALSE(Catalogue::Parse(testsupport::AttributeDocument("ModuleTypes", "Type", count, perElement), &error));
      EXPECT_FALSE(error.empty());
    });
    EXPECT_LT(catalogue, testsupport::kLinearGrowthLimit) << "module catalogue, " << layout;
  }
}

}  // namespace
}  // namespace host::test
