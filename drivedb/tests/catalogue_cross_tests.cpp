// The host's module catalogue against the drive database's data: every product code a drive module of the
// catalogue may have names a family (its low byte) and a configuration (the next byte) the drive database holds a
// database of, but for the rating-coded drive's codes that have none on purpose. A code without one gives a
// module whose page finds no host device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "Catalogue.h"
#include "core/DataLoader.h"
#include "kpl/com.h"

namespace drivedb {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The data loader reads its files through the platform's XML document object.
class CatalogueAgainstDriveDatabase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(CatalogueAgainstDriveDatabase, EveryProductCodeOfADriveHasADatabaseButTheDeliberateHoles) {
  // The shipped data files, in name order, as the server loads them.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KPL_DRIVEDB_DATA_DIR)))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  Catalogue data;
  std::string error;
  for (const std::filesystem::path& file : files) {
    Catalogue one;
    ASSERT_TRUE(LoadDataText(ReadText(file), one, error)) << file << ": " << error;
    ASSERT_TRUE(data.Merge(std::move(one), error)) << file << ": " << error;
  }
  const std::optional<host::Catalogue> catalogue =
      host::Catalogue::Load(std::filesystem::path(HOST_CATALOGUE_DIR) / host::Catalogue::kFileName, &error);
  ASSERT_TRUE(catalogue) << error;

  std::map<LONG, std::string> without;  // code -> the product types that have it
  size_t checked = 0;
  for (const host::ModuleType& type : catalogue->Types()) {
    if (!type.drive) continue;
    for (LONG code : type.ProductCodes()) {
      if (code == 0) continue;  // a type without a product of its own
      ++checked;
      const LONG family = code & 0xFF, config = code >> 8;
      const bool held = std::any_of(data.databases.begin(), data.databases.end(), [&](const DatabaseEntry& entry) {
        return entry.brand == 1 && entry.family == family && entry.config == config;
      });
      if (!held) without[code] += std::to_string(type.productType) + " ";
    }
  }
  EXPECT_GT(checked, 30u);
  // Family 144's configurations 12, 24 and 25: rating codes without a database, so that the paths of such a
  // drive are reached.
  std::set<LONG> codes;
  std::string named;
  for (const auto& [code, types] : without) {
    codes.insert(code);
    named += std::to_string(code) + " (types " + types + ") ";
  }
  EXPECT_EQ(codes, (std::set<LONG>{3216, 6288, 6544})) << named;
}

}  // namespace
}  // namespace drivedb
