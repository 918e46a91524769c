// drivehost compare's start of the page-driven comparison, in the order a busy machine may give it: the worker's
// calls run on the page's thread, so the pump that follows going online may run a whole comparison in sync, its
// end included, before the command looks at the page. The test-only hold (KPL_COMPARE_HOLD_AFTER_START) makes that
// order certain. A run that went by so started: it is judged as any run (in sync, exit 0), whatever the page shows
// after its end, and never "the comparison cannot start".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {
namespace {

// The drive page's dump after the comparison of `module`, up to its device tree.
std::string PageAfterComparison(const std::string& out, const std::string& module) {
  const size_t start = out.find("page drive of " + module + " after the comparison:");
  if (start == std::string::npos) return std::string();
  return out.substr(start, out.find("device tree of " + module + ":", start) - start);
}

// Three comparisons in sync in one process, each run whole before the command looks at the page: the standard drive,
// whose drive reports no port security mask (the page's view of the drive online then cannot be built, and the page
// says the drive information is not available), and the node drive and the embedded controller, whose databases
// give what the page's online view reads (the page shows the drive online after the run, no such hint).
TEST_F(DriveHostCompareTable, AComparisonThatEndedBeforeThePageWasLookedAtStarted) {
  std::string network = NetworkText(Variant::AsProjected);
  const size_t standardDrive = network.find("<Drive name=\"Std\"");
  ASSERT_NE(standardDrive, std::string::npos);
  network.insert(network.find("<Attr ", standardDrive), "<Lacks attr=\"503\"/>\n    ");
  std::ofstream(folder_ / "no-mask.xml") << network;
  environment_ = "KPL_COMPARE_HOLD_AFTER_START=1";
  std::string out;
  EXPECT_EQ(RunSession("--network no-mask.xml", {"compare p.xml Std", "compare p.xml N8", "compare p.xml F1"}, &out), 0)
      << out;
  EXPECT_EQ(out.find("cannot start"), std::string::npos) << out;
  EXPECT_NE(out.find("] compare: Std: in sync"), std::string::npos) << out;
  EXPECT_NE(out.find("] compare: N8: in sync"), std::string::npos) << out;
  EXPECT_NE(out.find("] compare: F1: in sync"), std::string::npos) << out;
  const std::string unavailable = "The drive information is not available.";
  EXPECT_NE(PageAfterComparison(out, "Std").find(unavailable), std::string::npos) << out;
  for (const char* module : {"N8", "F1"}) {
    const std::string page = PageAfterComparison(out, module);
    EXPECT_FALSE(page.empty()) << module << "\n" << out;
    EXPECT_EQ(page.find(unavailable), std::string::npos) << module << "\n" << out;
    EXPECT_NE(page.find("\"Online: the drive matches the project\""), std::string::npos) << module << "\n" << out;
  }
}

}  // namespace
}  // namespace host::testing::comparetable
