// Tests of the class registry and its registrars: each test starts and ends with an empty registry, the default
// configuration and no class revision options, so that one test's registrations never reach the next.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>

#include "AttributeTestSupport.h"
#include "attributes/AttributeConversion.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ClassRegistry.h"
#include "attributes/ObjectRegistration.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"

class ClassRegistryTest : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    as_ResetDefaultConfiguration();
    as_ResetClassRevisionTable();
    Reset();
  }
  void TearDown() override {
    Reset();
    as_ResetClassRevisionTable();
    as_ResetDefaultConfiguration();
    AttributeLibraryTest::TearDown();
  }
  static void Reset() {
    oa_ClearClassRegistry();
    oa_ClearAttributeTables();
    oa_ForgetKeptModelText();
    oa_ResetFragmentedWriteServices();
  }
  // Runs the registrar of one class from the project's table.
  static int Register(WORD classId) {
    size_t rows = 0;
    const OaRegistrarEntry* table = oa_GetRegistrarTable(&rows);
    return oa_CallClassRegistrar(classId, table, rows);
  }
};
