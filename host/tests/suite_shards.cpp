// The main of host_tests. CTest runs the program in shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX); GoogleTest
// would deal the tests out one by one, so that the cases of a suite, which share a prepared project
// (DriveHostFixture::Prepare), would each prepare it again in another process. Here each shard takes whole
// suites instead: the heaviest suites first, each to the shard with the least weight so far. A suite weighs what
// its cases cost in processor time: a case that starts no drivehost process little, a case of a drivehost suite
// (named DriveHost...) about what a few drivehost processes cost. The suites whose cases each run a table of
// drivehost processes are weighed by what a whole run of them costs, so that no shard gets two of them and ends
// alone long after the others. A run given a filter of its own is sharded as GoogleTest shards it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Weights in tenths of a processor second of the sanitized build.
constexpr int kCaseWeight = 1;
constexpr int kDriveHostCaseWeight = 60;
// The processor seconds (tenths) of a whole run of a suite whose cases cost far more or far less than
// their kind's weight per case, measured, each suite alone; for a suite whose cases wait on the drive (the
// adapter's resets), the same share of its run's wall time, which is what its shard waits for.
struct SuiteWeight {
  const char* suite;
  int weight;
};
constexpr SuiteWeight kTableSuiteWeights[] = {{"DriveHostCompareTable", 1950},
                                              {"DriveHostCompareResets", 1500},
                                              {"DriveHostCompareDifferenceVerdicts", 930},
                                              {"DriveHostDefinitionOKStoresTest", 500},
                                              {"DriveHostDefinitionStorageTest", 460},
                                              {"DriveHostCompareIoReport", 130},
                                              {"DriveHostTransfers", 1510},
                                              {"DriveHostUploadKeeps", 330},
                                              {"DriveHostStoredValueTest", 450},
                                              {"EveryDialogsChoices/DriveHostDefinitionRoundTrip", 930},
                                              {"DriveHostPageImportTest", 965},
                                              {"DriveHostImportRoundTrip", 250},
                                              {"DriveHostNetworkCompare", 740},
                                              {"DriveHostLessUsedCommands", 770},
                                              {"DriveHostTest", 1210},
                                              {"DriveHostFileKindsTest", 100},
                                              {"ProjectFileTest", 160},
                                              {"ChildChangeTest", 100},
                                              {"XmlReaderScalingTest", 95}};

int WeightOf(const std::string& suite, int cases) {
  for (const SuiteWeight& known : kTableSuiteWeights)
    if (suite == known.suite) return known.weight;
  return cases * (suite.find("DriveHost") != std::string::npos ? kDriveHostCaseWeight : kCaseWeight);
}

// The filter that selects the suites of shard `index` of `total`.
std::string FilterOfShard(int index, int total) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  struct Suite {
    std::string name;
    int weight;
  };
  std::vector<Suite> suites;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const std::string name = unit.GetTestSuite(i)->name();
    const int cases = unit.GetTestSuite(i)->total_test_count();
    suites.push_back({name, WeightOf(name, cases)});
  }
  std::stable_sort(suites.begin(), suites.end(), [](const Suite& a, const Suite& b) { return a.weight > b.weight; });
  std::vector<int> load(static_cast<size_t>(total), 0);
  std::string filter;
  for (const Suite& suite : suites) {
    const auto lightest = std::min_element(load.begin(), load.end());
    *lightest += suite.weight;
    if (lightest - load.begin() == index) filter += (filter.empty() ? "" : ":") + suite.name + ".*";
  }
  // A shard left without a suite runs nothing.
  return filter.empty() ? "-*" : filter;
}

bool ShardNumbers(int& index, int& total) {
  const char* totalText = std::getenv("GTEST_TOTAL_SHARDS");
  const char* indexText = std::getenv("GTEST_SHARD_INDEX");
  if (totalText == nullptr || indexText == nullptr) return false;
  total = std::atoi(totalText);
  index = std::atoi(indexText);
  return total > 1 && index >= 0 && index < total;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int index = 0, total = 0;
  if (GTEST_FLAG_GET(filter) == "*" && ShardNumbers(index, total)) {
    GTEST_FLAG_SET(filter, FilterOfShard(index, total));
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
  return RUN_ALL_TESTS();
}
