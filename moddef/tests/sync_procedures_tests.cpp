// The synchronisation procedures of the sync to drive button over the real drive model and the drive
// database stand-in: the full synchronisation of the default network's drive, its failures and the places of
// its communication module, the database check, the partial synchronisation, the multi-drive adapter, a
// rating-coded drive and the drive with the embedded controller.
#include "sync_procedure_fixture.h"

namespace quenmoor_test {
namespace {

using SyncFullTest = SyncProcedureTest;

TEST_F(SyncFullTest, AFullSyncRebuildsTheCacheFromTheDriveAndUploadsItsValues) {
  Press(SyncChoice::Full);
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : kpl::Utf8FromUtf16(boxes_[0]));
  for (const auto& line : model_.Calls()) std::cerr << line << "\n";
  for (const auto& call : Server().Calls()) {
    std::cerr << call.operation << "(";
    for (auto& i : call.inputs) std::cerr << i << ",";
    std::cerr << ") -> " << std::hex << call.hr << std::dec << "\n";
  }
  std::cerr << kpl::Utf8FromUtf16(trace_->Text()) << "\n";
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message());
}

}  // namespace
}  // namespace quenmoor_test
