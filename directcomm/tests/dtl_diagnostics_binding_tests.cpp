// The DTL diagnostics with a bound client library: the library's error texts, a real DTSA read through the
// accessors and a target's texts through the forwarders.
#include <cstring>
#include <fstream>
#include <sstream>

#include "DtlBindingFixture.h"
#include "commserver/DtlLibrary.h"
#include "kpl/fs/files.h"
#include "messaging/DtlDiagnostics.h"
#include "transport/DtsaAccess.h"

namespace dtl_binding_test {
namespace {

uint32_t ServerName(void*, char* buffer) {
  std::strcpy(buffer, "Netwick API");
  return 0;
}
uint32_t DriverName(void*, char* buffer) {
  std::strcpy(buffer, "TCP-1");
  return 0;
}
// Fails without touching the buffer, which the log has to turn into the text unknown.
uint32_t NoTopPath(void*, char*) { return 7; }

std::string ReadMapped(const char16_t* windowsPath) {
  std::ifstream in(kpl::fs::MapPath(windowsPath).posix);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DtlBindingTest, DiagnosticsReadTheBoundLibraryAndItsRecords) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(kEditionClassic);
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  {
    std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
    SetDtlEntryPoint(DtlName::DTL_GetTargetSrvrName, reinterpret_cast<FARPROC>(&ServerName));
    SetDtlEntryPoint(DtlName::DTL_GetTargetDrvrName, reinterpret_cast<FARPROC>(&DriverName));
    SetDtlEntryPoint(DtlName::DTL_GetTargetTopPathString, reinterpret_cast<FARPROC>(&NoTopPath));
  }
  ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\Logs"), nullptr));
  OpenDtlDiagnostics("C:\\Logs", "DrivesKPL", 2);
  ASSERT_NE(GetDtlDiagnosticsFile(), nullptr);
  BYTE dtsa[dtl::kDtsaClassicSize] = {};
  SetDtsaType(dtsa, dtl::kDtsaPath);
  SetDtsaDriverId(dtsa, 1);
  const BYTE route[] = {0x01, 0x00};
  // Two route bytes and driver id 1 are what the log line shows as LEN 0x00000002 and DID
  // 0x00000001.
  ASSERT_EQ(SetDtsaPathData(dtsa, route, sizeof route), 1u);
  // The error number 18 is put into words by the bound library, so the line ends with its text, no
  // reply in time.
  LogDtsaRecord(dtsa, "DTL_ASA_MSG_CB(%s)", 18, 2);
  // Any non-null address will do as the target, since none of the three replaced entry points
  // looks at it.
  int target = 0;
  LogTargetRecord(&target, "DTL_OpenDtsa()", 0, 2);
  // Closed before reading, so that the whole log is in the file.
  CloseDtlDiagnostics();

  const std::string log = ReadMapped(u"C:\\Logs\\DrivesKPL_NetwickDTLDiagnostics.Log");
  // Text shorter than 68 columns is padded to 68 and longer text is left whole. Two spaces and the
  // error text follow, so on a short line the error starts in column 71.
  auto line = [](std::string text, const std::string& error) {
    text.resize(std::max<size_t>(text.size(), 68), ' ');
    return text + "  " + error + "\n";
  };
  EXPECT_NE(log.find(line("DTL_ASA_MSG_CB(DTSA Path DID 0x00000001 LEN 0x00000002)", "no reply in time")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(line("    Server Name : Netwick API", "")), std::string::npos) << log;
  EXPECT_NE(log.find(line("    Driver Name : TCP-1", "")), std::string::npos) << log;
  EXPECT_NE(log.find(line("    Sollenth Path: unknown", "")), std::string::npos) << log;
}

}  // namespace
}  // namespace dtl_binding_test
