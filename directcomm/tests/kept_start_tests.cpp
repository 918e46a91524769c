// A start of the attribute library set aside by the stop and put back by the next start: whatever changed in
// between (a template rewritten, added or removed, a revision, the folder, the tables the registration fills),
// the second start leaves what a start that did the whole work leaves: the same trace, registry, template
// table, lasting tables and memory counts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "attributes/AttributeConversion.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ClassRegistry.h"
#include "attributes/KeptStart.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/TemplateCache.h"
#include "attributes/TemplateStore.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/LibraryStart.h"
#include "cip/TextFormat.h"

namespace {

namespace fs = std::filesystem;

// The Windows form of the folder that Posix("Templates") names under the file root. The tests
// write templates through the host path and the library reads them through this one.
constexpr const char* kFolder = "C:\\Templates\\";

// The ERRD object's template with three instance attributes, more data than its registered instance structure
// of ten bytes holds, the first under the name given.
std::string WideErrdTemplate(const char* first) {
  // Three attributes of 32 bits make 12 bytes, against the ten of the registered structure, and
  // that mismatch is what the wide template cases look for in the trace. The name comes first in
  // the text, so two names of equal length give files of equal size.
  return std::string(".NAME = ERRD\n.PREFIX = OA_ERRD_\n.BASEPREFIX = OA\n") + first +
         " BITS32 1 END 1\nWider BITS32 2 END 1\nWidest BITS32 3 END 1\n.ENDIA\n.ENDCA\n";
}

// What a start leaves, as far as anyone can see it.
struct StartOutcome {
  std::string trace;
  std::vector<std::string> registrations;
  std::vector<std::string> templateRows;
  // The checks read this by position: [0] is expected to be 4 after the attribute tables were
  // cleared, [1] to be 1 after the write services were reset.
  std::vector<WORD> lasting;  // a property, a fragmented write service, the kept model text's size
  std::string keptModelText;
  // Differences from the counters before the start. The last two fields are set to zero and not
  // compared.
  AsMemoryCounters running{};
  // Signed, so that more frees than allocations shows as a negative number instead of a huge one.
  long long allocationsLessFreesAfterStop = 0;
  int internalErrors = 0;  // counted by the start
  DWORD amountAfterStop = 0;
};

// Runs the library's start and stop against a private file root and turns what a start leaves into
// plain values that can be compared. The helpers used by the changes are public because the
// changes reach them through a KeptStart reference, and a derived test class may not use protected
// non-static members of its base that way.
class KeptStart : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // The folder is made under the file root before the log path names it in its Windows form.
    fs::create_directories(fs::path(root_.path()) / "C" / "logs");
    as_SetLogFilePath(nullptr, "C:\\logs");
  }
  void TearDown() override {
    while (as_GetAttributeLibraryCount() != 0) as_ExitLibrary(nullptr);
    while (as_GetRequestLibraryCount() != 0) as_StopLibraryNested(nullptr);
    // Comes after the loops above, since a stop can itself set a start aside. Forgetting it
    // earlier would let the next test begin with the start of this one.
    oa_ForgetKeptStart();
    ap_ClearTemplateTable();
    ap_DropKeptTemplates();
    ap_SetTemplateDirectory("");
    ConfigFixture::TearDown();
  }

 public:
  // What the changes between two starts use.
  std::string Posix(const std::string& relative) const { return root_.path() + "/C/" + relative; }

  // The project's templates in a folder of their own, dated back as installed files are.
  void InstallTemplates(const std::string& folder) const {
    // Emptied first, so that a template rewritten or added by an earlier case does not survive
    // into the next one.
    fs::remove_all(Posix(folder));
    fs::create_directories(Posix(folder));
    for (const auto& entry : fs::directory_iterator(BRENLOW_TEMPLATE_DIR))
      fs::copy_file(entry.path(), Posix(folder) + "/" + entry.path().filename().string());
    // A pass of its own after the copying, because writing a file gives it a new time.
    for (const auto& entry : fs::directory_iterator(Posix(folder))) Settle(entry.path());
  }
  // Moves the write time five minutes into the past. Write() leaves the current time, so a
  // template written between two starts is newer than the installed ones unless the caller puts
  // the old time back.
  static void Settle(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  void Write(const std::string& relative, const std::string& text) const {
    // Binary mode keeps the file's size equal to the text's length. The stream is a temporary that
    // closes at the end of the statement, so a write time set afterwards is not overwritten by a
    // late flush.
    std::ofstream(Posix(relative), std::ios::binary | std::ios::trunc) << text;
  }

 protected:
  // A failed ASSERT leaves this helper only, not its caller: the test is marked as failed, yet the
  // steps after the call still run.
  static void Start() { ASSERT_EQ(as_InitLibrary("Kept"), 0); }
  static void Stop() { as_ExitLibrary("Kept"); }

  // The second start of a run, with its trace, and the stop after it.
  static StartOutcome SecondStart() {
    StartOutcome outcome;
    // The counters run on through the whole process and include the earlier cases, so only
    // differences from this point can be compared between two runs.
    const AsMemoryCounters before = as_GetMemoryCounters();
    const int errorsBefore = as_GetInternalErrorCount();
    {
      // The capture covers the start alone. The reads of the tables and the stop come after this
      // block and add nothing to the compared text.
      TraceCapture trace;
      Start();
      // The template dumps name the addresses of their blocks: where a block lies is no one's business.
      outcome.trace = std::regex_replace(trace.text(), std::regex("0x[0-9a-f]+"), "0x?");
    }
    outcome.internalErrors = as_GetInternalErrorCount() - errorsBefore;
    // The class id stands first in the row, followed by a space, so a check can find class 100 by
    // the prefix "100 ". The function addresses can be compared as they are because both runs
    // happen in one process.
    for (const OaClassRegistration& row : oa_CopyClassRegistrations())
      outcome.registrations.push_back(FormatText("%u %u %u %p %p", row.classId, row.instanceSize, row.classSize,
                                                 reinterpret_cast<void*>(row.filler),
                                                 reinterpret_cast<void*>(row.locator)));
    // The name of the first instance attribute ends the row and tells which text of a template was
    // loaded, for example " Changed" or " Second". A row without a block or an instance table ends
    // in "-".
    for (const ApTemplateRow& row : ap_CopyTemplateRows()) {
      const OaAttributeEntry* first =
          row.block != nullptr && row.block->instanceTable != nullptr ? row.block->instanceTable : nullptr;
      outcome.templateRows.push_back(FormatText("%s %u %u %zu %u %u %s", row.name, row.classId, row.revision,
                                                row.size, row.cachedClassSize, row.cachedInstanceSize,
                                                first != nullptr ? first->field.name : "-"));
    }
    // Read while the library is still started, like the tables above, so that these are the values
    // the start left and not those after a stop.
    outcome.lasting = {oa_GetAttributeProperties(100, 1, 7), oa_IsFragmentedWriteService(57),
                       oa_GetAttributeProperties(115, 1, 13)};
    outcome.keptModelText = oa_GetKeptModelText();
    const AsMemoryCounters running = as_GetMemoryCounters();
    outcome.running = {running.allocations - before.allocations, running.frees - before.frees,
                       running.amount - before.amount, 0, 0};
    Stop();
    const AsMemoryCounters after = as_GetMemoryCounters();
    // Each difference is taken by itself and made signed before the two are subtracted.
    outcome.allocationsLessFreesAfterStop = static_cast<long long>(after.allocations - before.allocations) -
                                            static_cast<long long>(after.frees - before.frees);
    outcome.amountAfterStop = after.amount - before.amount;
    return outcome;
  }

  kpl::test::ScopedFileRoot root_;
};

// Either of the first two functions may be null, meaning there is nothing to do at that point. The
// check is called without such a test and has to be set.
struct Change {
  const char* name;
  std::function<void(KeptStart&)> before;  // before the first start
  std::function<void(KeptStart&)> between;
  std::function<void(const StartOutcome&)> check;  // of the second start, whichever way it went
};

// Expectations rather than assertions, so one run shows every part that differs. The amount left
// after the stop is compared with zero on both sides, because equality alone would also hold if
// both starts left the same amount behind.
void ExpectSame(const StartOutcome& kept, const StartOutcome& whole) {
  EXPECT_EQ(kept.trace, whole.trace);
  EXPECT_EQ(kept.registrations, whole.registrations);
  EXPECT_EQ(kept.templateRows, whole.templateRows);
  EXPECT_EQ(kept.lasting, whole.lasting);
  EXPECT_EQ(kept.keptModelText, whole.keptModelText);
  EXPECT_EQ(kept.running.allocations, whole.running.allocations);
  EXPECT_EQ(kept.running.frees, whole.running.frees);
  EXPECT_EQ(kept.running.amount, whole.running.amount);
  EXPECT_EQ(kept.allocationsLessFreesAfterStop, whole.allocationsLessFreesAfterStop);
  EXPECT_EQ(kept.internalErrors, whole.internalErrors);
  EXPECT_EQ(kept.amountAfterStop, 0u) << "the stop leaves nothing counted";
  EXPECT_EQ(whole.amountAfterStop, 0u);
}

::testing::AssertionResult HasRow(const StartOutcome& outcome, const std::string& part) {
  // Looks for a part of a row, so the spaces in the searched text matter: " Changed" finds a field
  // that begins with the word. The rows passed over are gathered for the failure message.
  std::string rows;
  for (const std::string& row : outcome.templateRows) {
    if (row.find(part) != std::string::npos) return ::testing::AssertionSuccess() << row;
    rows += row + "\n";
  }
  return ::testing::AssertionFailure() << "no row with \"" << part << "\" among\n" << rows;
}

void ListClassWithoutRegistrar() {
  // The count comes first: two pairs follow, class 1 with revision 1 and class 999 with revision
  // 1. The second is the one the start reports as not found.
  const WORD pairs[] = {2, 1, 1, 999, 1};
  oa_SetObjectRevisionList(pairs);
}

// Each change is played through twice from the same beginning, once with the start set aside still
// available and once with it forgotten. The two outcomes have to agree, and the check then makes
// sure that the change really had its effect, which agreement alone would not show.
TEST_F(KeptStart, WhateverChangedBetweenTwoStartsTheSecondLeavesWhatTheWholeWorkLeaves) {
  const std::string wideFinding = "Error - ERRD Instance:";
  const Change changes[] = {
      {"nothing", nullptr, nullptr,
       [&](const StartOutcome& second) {
         EXPECT_TRUE(HasRow(second, "ERRD Object 110 1 ")) << "the project's templates are loaded";
         EXPECT_FALSE(second.trace.find(wideFinding) != std::string::npos);
       }},
      {"a template replaced by a wider one", nullptr,
       [](KeptStart& test) { test.Write("Templates/CIP110r01v01.ADF", WideErrdTemplate("Changed")); },
       [&](const StartOutcome& second) {
         EXPECT_TRUE(HasRow(second, " Changed")) << "the new template loaded";
         EXPECT_NE(second.trace.find(wideFinding), std::string::npos) << second.trace;
       }},
      {"a template rewritten with its size and write time kept",
       [](KeptStart& test) {
         test.Write("Templates/CIP110r01v01.ADF", WideErrdTemplate("Before"));
         // Dated back here so that the time read and restored between the starts is an old one,
         // like that of the installed templates.
         Settle(test.Posix("Templates/CIP110r01v01.ADF"));
       },
       [](KeptStart& test) {
         const fs::path file = test.Posix("Templates/CIP110r01v01.ADF");
         // Read before the write below replaces it.
         const auto written = fs::last_write_time(file);
         // "Second" has six letters like "Before", so the size stays the same, and with the time
         // put back only the content differs. A comparison of size and time alone would miss this
         // change.
         test.Write("Templates/CIP110r01v01.ADF", WideErrdTemplate("Second"));
         fs::last_write_time(file, written);
       },
       [](const StartOutcome& second) {
         EXPECT_TRUE(HasRow(second, " Second")) << "the rewritten template loaded";
         EXPECT_FALSE(HasRow(second, " Before"));
       }},
      {"a missing template added",
       [](KeptStart& test) { fs::remove(test.Posix("Templates/CIP110r01v01.ADF")); },
       [](KeptStart& test) { test.Write("Templates/CIP110r01v01.ADF", WideErrdTemplate("Added")); },
       [&](const StartOutcome& second) {
         EXPECT_TRUE(HasRow(second, " Added"));
         EXPECT_NE(second.trace.find(wideFinding), std::string::npos);
       }},
      {"a template removed", nullptr,
       [](KeptStart& test) { fs::remove(test.Posix("Templates/CIP110r01v01.ADF")); },
       [](const StartOutcome& second) {
         // No revision in the searched text, so a row for class 110 under any revision would fail
         // this.
         EXPECT_FALSE(HasRow(second, "Object 110 "));
         EXPECT_NE(second.trace.find("CIP 110 Revision 1 ADF Template is Missing"), std::string::npos)
             << second.trace;
       }},
      {"a class revision changed", nullptr, [](KeptStart&) { as_SetLayerClassRevision(110, 2); },
       [](const StartOutcome& second) {
         EXPECT_FALSE(HasRow(second, "Object 110 "));
         // The folder holds the class's template for revision 1 only, so asking for revision 2
         // ends in the message about a missing one.
         EXPECT_NE(second.trace.find("CIP 110 Revision 2 ADF Template is Missing"), std::string::npos);
       }},
      {"another template folder", nullptr,
       [](KeptStart& test) {
         // The second folder is complete before the library is pointed at it, and only the one
         // template in it differs from the project's.
         test.InstallTemplates("Other");
         test.Write("Other/CIP110r01v01.ADF", WideErrdTemplate("Elsewhere"));
         ap_SetTemplateDirectory("C:\\Other\\");
       },
       [](const StartOutcome& second) { EXPECT_TRUE(HasRow(second, " Elsewhere")); }},
      {"the attribute properties cleared", nullptr, [](KeptStart&) { oa_ClearAttributeTables(); },
       [](const StartOutcome& second) { EXPECT_EQ(second.lasting[0], 4) << "registered again"; }},
      {"the fragmented write services reset", nullptr, [](KeptStart&) { oa_ResetFragmentedWriteServices(); },
       [](const StartOutcome& second) { EXPECT_EQ(second.lasting[1], 1) << "registered again"; }},
      {"the kept model text forgotten", nullptr, [](KeptStart&) { oa_ForgetKeptModelText(); },
       [](const StartOutcome& second) { EXPECT_FALSE(second.keptModelText.empty()); }},
      {"every loaded template dumped", nullptr, [](KeptStart&) { as_SetVerbose(nullptr, "10"); },
       [](const StartOutcome& second) {
         // The first start ran without the dumps, so the second cannot merely repeat the earlier
         // trace: it has to write them now.
         EXPECT_NE(second.trace.find("Class 110 Revision 1 Size"), std::string::npos) << second.trace;
       }},
      {"every loaded template dumped at both starts", [](KeptStart&) { as_SetVerbose(nullptr, "10"); }, nullptr,
       [](const StartOutcome& second) {
         EXPECT_NE(second.trace.find("Class 110 Revision 1 Size"), std::string::npos) << second.trace;
       }},
      {"the registration hook left set", nullptr, [](KeptStart&) { oa_EnableRegistrationHook(); },
       [](const StartOutcome& second) { EXPECT_EQ(second.internalErrors, 1) << "the pass counts it"; }},
      {"a class without a registrar listed at both starts", [](KeptStart&) { ListClassWithoutRegistrar(); },
       [](KeptStart&) { ListClassWithoutRegistrar(); },
       [](const StartOutcome& second) {
         EXPECT_NE(second.trace.find("Class Object Number 999 not found"), std::string::npos) << second.trace;
       }},
      {"an explicit object list", nullptr,
       [](KeptStart&) {
         // Two pairs again, class 1 and class 110, which leaves out class 100.
         const WORD pairs[] = {2, 1, 1, 110, 1};
         oa_SetObjectRevisionList(pairs);
       },
       [](const StartOutcome& second) {
         // Searching backwards from position 0 can match only at the beginning of the row, so "100
         // " is compared with the class id and not with a size further on.
         for (const std::string& row : second.registrations) EXPECT_NE(row.rfind("100 ", 0), 0u) << "not listed";
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    StartOutcome outcomes[2];
    // False is the run that may use the start set aside, true the one that must do the whole work.
    for (const bool whole : {false, true}) {
      // What an earlier case or run changed is put back here: the kept start and templates, the
      // class revisions, the verbosity, the files and the folder. Without this the two runs would
      // not begin alike and their outcomes could not be compared.
      oa_ForgetKeptStart();
      ap_DropKeptTemplates();
      as_ResetClassRevisionTable();
      as_SetVerbose(nullptr, "0");
      InstallTemplates("Templates");
      ap_SetTemplateDirectory(kFolder);
      if (change.before) change.before(*this);
      Start();
      Stop();
      // Asked only where nothing was changed. Without it the whole test would also pass if no
      // start were ever set aside, since both runs would then do the same work.
      if (!whole && change.before == nullptr && change.between == nullptr) {
        EXPECT_TRUE(oa_IsStartSetAside());
      }
      if (change.between) change.between(*this);
      // Forgotten after the change and just before the second start, so both runs see the same
      // change and differ in this alone.
      if (whole) oa_ForgetKeptStart();
      outcomes[whole ? 1 : 0] = SecondStart();
    }
    ExpectSame(outcomes[0], outcomes[1]);
    // Checking one outcome is enough, as the comparison above covers the other.
    change.check(outcomes[0]);
  }
}

}  // namespace
