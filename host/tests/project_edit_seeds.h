// The seeds of the generated project-file tests (the setters' and the edits'), and the summary of what they did.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace host::test {

// Seeds 1 to 300 in CI; KPL_PROJECT_EDIT_SEEDS=N runs seeds 1 to N.
inline uint64_t ProjectEditSeedCount() {
  const char* setting = std::getenv("KPL_PROJECT_EDIT_SEEDS");
  return setting != nullptr ? std::strtoull(setting, nullptr, 10) : 300;
}

// How many cases of each kind (a setter, an edit) the code refused and how many it kept.
class SeedTally {
 public:
  void Refused(const std::string& kind) { ++m_counts[kind].refused; }
  void Kept(const std::string& kind) { ++m_counts[kind].kept; }

  // A line per kind, recorded as the test's property `property`, and printed when the seeds were set by hand.
  void Report(const std::string& property) const {
    std::string summary;
    for (const auto& [kind, counts] : m_counts)
      summary += "  " + kind + ": " + std::to_string(counts.refused) + " refused, " + std::to_string(counts.kept) +
                 " kept\n";
    ::testing::Test::RecordProperty(property, summary);
    if (std::getenv("KPL_PROJECT_EDIT_SEEDS") != nullptr) std::printf("%s", summary.c_str());
  }

 private:
  struct Counts {
    int refused = 0;
    int kept = 0;
  };
  std::map<std::string, Counts> m_counts;
};

}  // namespace host::test
