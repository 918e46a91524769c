// The test server as a real library (ComTestServer.dll, built beside the tests) loaded through the registry.
#include <filesystem>

#include "comtest.h"

namespace library_server_tests {
namespace {

using namespace comtest;

// The path as the registry and the loader see it. SetUp copies the file to the matching place
// under root_, where the drive becomes the folder "C"; the two have to agree.
constexpr char16_t kLibraryPath[] = u"C:\\Program Files\\Kpl Tests\\ComTestServer.dll";
// Must name the same class as kLibraryCounterClass: registration uses this text, creation uses the
// CLSID.
constexpr char16_t kLibraryClassText[] = u"{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8EA}";

class LibraryServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    // ServerEvents reads the whole journal, so entries of earlier tests have to go before the
    // library is first loaded.
    kpl::test::clearJournal();
    const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Tests";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/ComTestServer.dll", folder / "ComTestServer.dll");
    // Has to follow useInMemoryRegistry, so that the class is entered in the fresh registry.
    RegisterServerClass(kLibraryClassText, kLibraryPath, u"Kpl.LibraryCounter.1");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  // "attach" and "detach" as the library's DllMain journaled them.
  static std::vector<std::string> ServerEvents() {
    std::vector<std::string> events;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "comserver") events.push_back(entry.api);
    return events;
  }

  kpl::test::ScopedFileRoot root_;
};

TEST_F(LibraryServer, IsLoadedOnceAndUnloadedWhenItSaysItCanUnload) {
  CComPtr<ICounter> first, second;
  ASSERT_EQ(first.CoCreateInstance(kLibraryCounterClass), S_OK);
  ASSERT_EQ(second.CoCreateInstance(u"Kpl.LibraryCounter.1"), S_OK);
  // The second creation goes by ProgID, yet it finds the library already loaded and causes no
  // second attach.
  EXPECT_EQ(ServerEvents(), std::vector<std::string>{"attach"});
  LONG total = 0;
  ASSERT_EQ(first->Add(2, &total), S_OK);  // runs in the library
  ASSERT_EQ(first->Add(3, &total), S_OK);
  EXPECT_EQ(total, 5);

  CoFreeUnusedLibraries();  // objects alive: it stays
  EXPECT_NE(GetModuleHandleW(kLibraryPath), nullptr);
  // One of the two objects is still alive, which is enough to keep the library loaded.
  first.Release();
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kLibraryPath), nullptr);
  second.Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(kLibraryPath), nullptr);
  EXPECT_EQ(ServerEvents(), (std::vector<std::string>{"attach", "detach"}));
}

TEST_F(LibraryServer, LastApartmentEndUnloadsIt) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CreateUnknown(kLibraryCounterClass, &object), S_OK);
  object->Release();
  CoUninitialize();
  EXPECT_EQ(GetModuleHandleW(kLibraryPath), nullptr);
  EXPECT_EQ(ServerEvents(), (std::vector<std::string>{"attach", "detach"}));
  // COM is needed again for the creation below, and TearDown will end it once more.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // Unknown classes of a loaded library are the library's answer.
  const CLSID other = kpl::com::GuidLiteral("{E0000000-1111-2222-3333-444444444444}");
  RegisterServerClass(u"{E0000000-1111-2222-3333-444444444444}", kLibraryPath);
  EXPECT_EQ(CreateUnknown(other, &object), CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace library_server_tests
