// The templates a start's verification pass loaded, kept for the next start: handed back while their files
// are unchanged, read again once a file (the template's or its class-only set's) changed, and out of the
// counted memory while kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AttributeTestSupport.h"
#include "attributes/AttributeLayout.h"
#include "attributes/TemplateCache.h"
#include "attributes/TemplateLoader.h"
#include "cip/CountedMemory.h"
#include "kpl/test/faults.h"

namespace {

class TemplateKeep : public AttributeLibraryTest {
 protected:
  void TearDown() override {
    AttributeLibraryTest::TearDown();
    ap_DropKeptTemplates();
  }
  // Writes a template and dates it back, as an installed file is: a file written just now is not kept.
  void WriteSettled(const std::string& fileName, const std::string& text) const {
    WriteTemplate(fileName, text);
    std::filesystem::last_write_time(Posix("Templates/" + fileName),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  // One verification pass's loads (under a folder pin), then the layer's stop.
  static const OaClassTemplate* LoadPinned(WORD classId) {
    ApTemplateDirectoryPin pin;
    return ap_GetClassTemplate(classId, 1);
  }
  static void Stop() { ap_ClearTemplateTable(); }
};

std::string Template(const char* name, const char* attribute) {
  return TemplateHeader(name) + attribute + " BITS8 1 END 1\n.ENDIA\n.ENDCA\n";
}

TEST_F(TemplateKeep, AKeptTemplateComesBackUntilItsFileChanges) {
  WriteSettled("CIP100r01v01.ADF", Template("A", "First"));
  const DWORD before = as_GetMemoryCounters().amount;
  const OaClassTemplate* first = LoadPinned(100);
  ASSERT_NE(first, nullptr) << trace_.text();
  Stop();
  EXPECT_EQ(as_GetMemoryCounters().amount, before) << "a kept block is out of the count";

  trace_.Clear();
  EXPECT_EQ(LoadPinned(100), first) << "the same block, handed back";
  EXPECT_FALSE(trace_.Contains("PreProcessing File")) << "nothing read";
  EXPECT_GT(as_GetMemoryCounters().amount, before) << "and counted again";
  Stop();

  // The same size, another content, a new write time.
  WriteSettled("CIP100r01v01.ADF", Template("A", "Other"));
  std::filesystem::last_write_time(Posix("Templates/CIP100r01v01.ADF"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::minutes(4));
  const OaClassTemplate* changed = LoadPinned(100);
  ASSERT_NE(changed, nullptr);
  EXPECT_STREQ(changed->instanceTable[0].field.name, "Other");
  Stop();
  EXPECT_EQ(as_GetMemoryCounters().amount, before);
}

// Blocks are kept for one folder only. A pass in another folder while the first folder's block is still in
// the table lets that block go at the stop (freed, not kept); the new folder's block is kept; back in the
// first folder its template is read again. The counted memory comes back to where it was at every stop.
TEST_F(TemplateKeep, AnotherFolderKeepsOnlyItsOwnBlocks) {
  WriteSettled("CIP100r01v01.ADF", Template("A", "First"));
  std::filesystem::create_directories(Posix("Other"));
  std::ofstream(Posix("Other/CIP101r01v01.ADF"), std::ios::binary) << Template("B", "Second");
  std::filesystem::last_write_time(Posix("Other/CIP101r01v01.ADF"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  const DWORD before = as_GetMemoryCounters().amount;

  const OaClassTemplate* first = LoadPinned(100);
  ASSERT_NE(first, nullptr) << trace_.text();
  ap_SetTemplateDirectory("C:\\Other\\");
  const OaClassTemplate* other = LoadPinned(101);  // the first folder's block is still in the table
  ASSERT_NE(other, nullptr) << trace_.text();
  Stop();
  EXPECT_EQ(as_GetMemoryCounters().amount, before);

  trace_.Clear();
  EXPECT_EQ(LoadPinned(101), other) << "the new folder's block, kept";
  EXPECT_FALSE(trace_.Contains("PreProcessing File"));
  EXPECT_EQ(LoadPinned(100), nullptr) << "the first folder's template is not served from the other folder";
  Stop();

  ap_SetTemplateDirectory(kFolder);
  trace_.Clear();
  const OaClassTemplate* again = LoadPinned(100);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(trace_.Contains("PreProcessing File")) << "the first folder's template is read again";
  EXPECT_STREQ(again->instanceTable[0].field.name, "First");
  Stop();
  EXPECT_EQ(as_GetMemoryCounters().amount, before);
}

// The folder is listed once while nothing in it changes: a later pass answers from that listing (a failure
// planted in the listing call stays pending), and any change in the folder (a file added, the template
// rewritten) makes the next pass list it again (the planted failure is taken) and read what changed.
TEST_F(TemplateKeep, TheFolderIsListedAgainOnlyAfterSomethingInItChanged) {
  WriteSettled("CIP100r01v01.ADF", Template("A", "First"));
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* field;
  } const changes[] = {
      {"another file added", [this] { WriteSettled("CIP101r01v01.ADF", Template("B", "Plain")); }, "First"},
      {"the template rewritten", [this] { WriteSettled("CIP100r01v01.ADF", Template("A", "Again")); }, "Again"},
  };
  const auto passWithAFailedListing = [] {
    kpl::test::faults().clear();
    kpl::test::faults().failNext("FindFirstFileW", 1, E_FAIL, ERROR_ACCESS_DENIED);
    std::string field;
    {
      ApTemplateDirectoryPin pin;
      // A failed listing leaves the template to be found by its name.
      if (const OaClassTemplate* loaded = ap_GetClassTemplate(100, 1)) field = loaded->instanceTable[0].field.name;
    }
    Stop();
    const int pending = kpl::test::faults().pending("FindFirstFileW");
    kpl::test::faults().clear();
    return std::make_pair(field, pending);
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const OaClassTemplate* listed = LoadPinned(100);  // lists the folder
    ASSERT_NE(listed, nullptr) << trace_.text();
    const std::string before = listed->instanceTable[0].field.name;
    Stop();
    EXPECT_EQ(passWithAFailedListing(), std::make_pair(before, 1)) << "nothing changed: the folder was not listed";
    change.make();
    EXPECT_EQ(passWithAFailedListing(), std::make_pair(std::string(change.field), 0)) << "listed again";
  }
}

// The data sizes the start's size check worked out for a template come back with its kept block, so the next
// check takes them as they are; a template read again has them worked out anew.
TEST_F(TemplateKeep, AKeptTemplateBringsBackItsDataSizes) {
  WriteSettled("CIP100r01v01.ADF", TemplateHeader("A") + "Wide BITS32 1 END 1\n.ENDIA\n.ENDCA\n");
  ASSERT_NE(LoadPinned(100), nullptr) << trace_.text();
  EXPECT_EQ(ap_GetCachedDataSize(100, 1, kInstanceAttributeSet), 0u) << "not worked out yet";
  const DWORD size = oa_GetAttributeSetSize(100, kInstanceAttributeSet);
  ASSERT_EQ(size, 4u);
  Stop();
  ASSERT_NE(LoadPinned(100), nullptr);
  EXPECT_EQ(ap_GetCachedDataSize(100, 1, kInstanceAttributeSet), size) << "kept with the block";
  Stop();

  WriteSettled("CIP100r01v01.ADF", TemplateHeader("A") + "Both BITS16 1 END 1\n.ENDIA\n.ENDCA\n");
  ASSERT_NE(LoadPinned(100), nullptr);
  EXPECT_EQ(ap_GetCachedDataSize(100, 1, kInstanceAttributeSet), 0u) << "a template read again starts without";
  EXPECT_EQ(oa_GetAttributeSetSize(100, kInstanceAttributeSet), 2u);
}

TEST_F(TemplateKeep, OnlySettledFilesLoadedUnderAPinAreKept) {
  WriteTemplate("CIP100r01v01.ADF", Template("A", "Fresh"));  // written just now
  WriteSettled("CIP101r01v01.ADF", Template("B", "Plain"));
  LoadPinned(100);
  const OaClassTemplate* unpinned = ap_GetClassTemplate(101, 1);
  ASSERT_NE(unpinned, nullptr);
  Stop();
  trace_.Clear();
  LoadPinned(100);
  EXPECT_TRUE(trace_.Contains("PreProcessing File CIP100r01v01.ADF")) << trace_.text();
  trace_.Clear();
  LoadPinned(101);
  EXPECT_TRUE(trace_.Contains("PreProcessing File CIP101r01v01.ADF")) << "a load outside a pass is not kept";
}

TEST_F(TemplateKeep, AChangedClassOnlySetIsReadAgainByItsReaderAndItsBorrower) {
  WriteSettled("CIPCL2r01v01.ADF", TemplateHeader("Set") + ".ENDIA\nSetOne BITS16 1 END 1\n.ENDCA\n");
  const std::string classPart = "Own BITS8 1 END 1\n.ENDIA\n.CLASS2\n.ENDCA\n";
  WriteSettled("CIP100r01v01.ADF", TemplateHeader("Reader") + classPart);
  WriteSettled("CIP101r01v01.ADF", TemplateHeader("Borrower") + classPart);
  const auto loadBoth = [] {
    ApTemplateDirectoryPin pin;
    const OaClassTemplate* reader = ap_GetClassTemplate(100, 1);
    const OaClassTemplate* borrower = ap_GetClassTemplate(101, 1);
    return std::make_pair(reader, borrower);
  };
  const auto [reader, borrower] = loadBoth();
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(borrower, nullptr);
  ASSERT_EQ(borrower->classTable, reader->classTable);
  Stop();
  const auto [keptReader, keptBorrower] = loadBoth();
  EXPECT_EQ(keptReader, reader);
  EXPECT_EQ(keptBorrower, borrower);
  EXPECT_EQ(keptBorrower->classTable, keptReader->classTable);
  Stop();

  WriteSettled("CIPCL2r01v01.ADF", TemplateHeader("Set") + ".ENDIA\nSetTwo BITS16 1 END 1\n.ENDCA\n");
  std::filesystem::last_write_time(Posix("Templates/CIPCL2r01v01.ADF"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::minutes(4));
  const auto [newReader, newBorrower] = loadBoth();
  ASSERT_NE(newReader, nullptr);
  ASSERT_NE(newBorrower, nullptr);
  EXPECT_STREQ(newReader->classTable[0].field.name, "SetTwo");
  EXPECT_EQ(newBorrower->classTable, newReader->classTable) << "the borrower takes the set as it is now";
}

}  // namespace
