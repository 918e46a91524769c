// A drive stored in the project whose post-initialisation stops early (a host call fails while the project is
// opened) has no model opened: its apply, validation and type-definition change must not write the unopened
// model's start values over the stored ports. The project keeps the module byte for byte, the output window names
// the error, and the project opened again without the fault still holds the drive's communication module.
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostStoppedPostInitTest : public host::testing::DriveHostFixture {};

// Each host call whose failure ends the post-initialisation before the model is opened: the product type (the
// model's binding reads it first), the type definition, its config id, and whether the module is new (pre-init
// asks first).
const char* const kStoppingFaults[] = {
    "IModule.get_ProductType@Drive1#2=E_FAIL:\"busy\"",
    "IModule.get_TypeDefinitionInterface@Drive1=E_FAIL:\"busy\"",
    "ITypeDefinition.get_ConfigID@Drive1=E_FAIL:\"busy\"",
    "IModuleInternal.get_NewModule@Drive1#2=E_FAIL:\"busy\"",
};

TEST_F(DriveHostStoppedPostInitTest, AnApplyAndASaveKeepTheStoredModuleAndSayItWasNotOpened) {
  PrepareStandardDrive();
  std::string shown;
  ASSERT_EQ(Run("show p.xml Drive1", &shown), 0) << shown;
  ASSERT_TRUE(Has(shown, "  model: config id 1, comm module port 5\n")) << shown;
  const std::string stored = ReadFile("p.xml");
  ASSERT_TRUE(Has(stored, "<CommModulePort>5</CommModulePort>")) << stored;

  for (const char* fault : kStoppingFaults) {
    SCOPED_TRACE(fault);
    // The apply is no refusal (the host's apply has none), and it saves the project as it found it.
    std::string out;
    EXPECT_EQ(Run("--fault '" + std::string(fault) + "' apply p.xml Drive1", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] apply: Drive1")) << out;
    EXPECT_TRUE(Has(out, "Error (Drive1): The drive configuration stored in the project could not be opened")) << out;
    EXPECT_EQ(ReadFile("p.xml"), stored) << out;

    // Every event that commits a model, then the apply and a save.
    EXPECT_EQ(RunSession("", {std::string("fault ") + fault, "open p.xml", "event p.xml Drive1 validate",
                              "event p.xml Drive1 pre-apply", "event p.xml Drive1 type-definition-changed",
                              "apply p.xml Drive1", "save p.xml"},
                         &out),
              0)
        << out;
    EXPECT_EQ(ReadFile("p.xml"), stored) << out;

    // Opened again without the fault, the drive has its communication module and its port.
    ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
    EXPECT_TRUE(Has(out, "  model: config id 1, comm module port 5\n")) << out;
    EXPECT_TRUE(Has(out, "  model: port 5: instance ")) << out;
    EXPECT_FALSE(Has(out, "Failed to create connected comm module")) << out;
  }
}

}  // namespace
