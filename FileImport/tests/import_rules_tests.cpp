// The choice of the port that takes the project's communication module, and the tick rules of the file's tree.
#include <gtest/gtest.h>

#include "FileImport/FileImportTicks.h"
#include "FileImport/ImportCommPort.h"

namespace {

// A topology from "port:family:config" entries.
FileImportTopology Topology(std::initializer_list<std::array<int, 3>> devices) {
  // Ports without an entry keep their value-initialised state, which the cases rely on to mean
  // that no device is present.
  FileImportTopology topology{};
  for (const auto& [port, family, config] : devices)
    topology[static_cast<size_t>(port)] = FileImportPortDevice{true, family, config};
  return topology;
}

TEST(FileImportCommPort, ChoosesThePortOfTheProjectsModule) {
  // The module to place is family 0, config 32 at port 5. A file entry {4, 0, 32} is therefore the
  // same kind, while {5, 0, 19} fills the port with another kind.
  const FileImportTopology project = Topology({{0, 20, 1}, {5, 0, 32}});
  struct Case {
    const char* name;
    FileImportTopology file;
    int commPort;
    bool embeddedControllerDrive;
    std::vector<int> legal;
    int port;
    bool replaced, noCommModule, noPlace;
  };
  // Traced for the legal list {6, 0, 15, 7, 8}: port 5 holds another kind, 6 is occupied in the
  // file, 0 and 15 are not peripheral ports, so 7 wins over 8 and replaced is set.
  const Case cases[] = {
      {"same module at the same port", Topology({{0, 20, 1}, {5, 0, 32}}), 5, false, {}, 5, false, false, false},
      {"same module at another port", Topology({{0, 20, 1}, {1, 0, 19}, {4, 0, 32}}), 5, false, {}, 4, false, false,
       false},
      {"no module, comm port free", Topology({{0, 20, 1}, {1, 0, 19}}), 5, false, {}, 5, true, false, false},
      {"comm port taken: first free legal port", Topology({{0, 20, 1}, {5, 0, 19}, {6, 0, 7}}), 5, false,
       {6, 0, 15, 7, 8}, 7, true, false, false},
      {"comm port taken, no legal place", Topology({{0, 20, 1}, {5, 0, 19}, {6, 0, 7}}), 5, false, {6}, 0, false,
       false, true},
      {"comm port taken: legal ports outside 1-14 skipped", Topology({{0, 20, 1}, {5, 0, 9}}), 5, false,
       {20, -1, 5, 6}, 6, true, false, false},
      {"comm port taken: no legal port fits", Topology({{0, 20, 1}, {5, 0, 9}}), 5, false, {5, 15}, 0, false, false,
       true},
      {"no comm module (-1)", Topology({{0, 20, 1}}), -1, false, {}, 0, false, true, false},
      {"no comm module (15)", Topology({{0, 20, 1}}), 15, false, {}, 0, false, true, false},
      {"empty comm port in the project", Topology({{0, 20, 1}}), 3, false, {}, 0, false, true, false},
      {"embedded controller", Topology({{0, 20, 1}, {5, 0, 32}}), 5, true, {}, 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first call passes no list, as a caller would before knowing whether one is needed. The
    // cases with an empty list are settled here; reaching the second call with it would give
    // noPlace instead.
    FileImportCommPortChoice choice = ChooseFileImportCommPort(project, c.file, c.commPort, c.embeddedControllerDrive, nullptr);
    if (choice.needsLegalPorts) choice = ChooseFileImportCommPort(project, c.file, c.commPort, c.embeddedControllerDrive, &c.legal);
    EXPECT_FALSE(choice.needsLegalPorts);
    EXPECT_EQ(choice.importCommPort, c.port);
    EXPECT_EQ(choice.replaced, c.replaced);
    EXPECT_EQ(choice.noCommModule, c.noCommModule);
    EXPECT_EQ(choice.noPlace, c.noPlace);
  }
}

TEST(FileImportCommPort, AsksForLegalPortsOnlyWhenTheCommPortIsTaken) {
  const FileImportTopology project = Topology({{0, 20, 1}, {5, 0, 32}});
  // Config 19 sits at port 5, so the list decides. In the next line the match at port 4 is found
  // before the list matters.
  EXPECT_TRUE(ChooseFileImportCommPort(project, Topology({{5, 0, 19}}), 5, false, nullptr).needsLegalPorts);
  EXPECT_FALSE(ChooseFileImportCommPort(project, Topology({{4, 0, 32}}), 5, false, nullptr).needsLegalPorts);
}

TEST(FileImportPorts, ImportableWithoutBrandLanguageFamilyOrPeripheralConfigDifferences) {
  struct Case {
    bool project, file;
    int bits, port;
    bool importable;
  };
  // The third value holds the difference bits. 16 | 32 is a revision difference and does not
  // block; 1, 2 and 4 block, 4 even at port 0; 8 blocks at port 3 but not at port 0.
  const Case cases[] = {
      {true, true, 0, 3, true},      {true, true, 16 | 32, 3, true}, {true, true, 1, 3, false},
      {true, true, 2, 3, false},     {true, true, 4, 0, false},      {true, true, 8, 3, false},
      {true, true, 8, 0, true},      {false, true, 0, 3, false},     {true, false, 0, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFileImportPortImportable(c.project, c.file, c.bits, c.port), c.importable)
        << c.bits << " at port " << c.port;
}

TEST(FileImportTicks, RootClicksTickOrUntickWhatMayChange) {
  constexpr int T = kImportStateTicked, N = kImportStateNotTicked, P = kImportStatePartlyTicked,
                L = kImportStateLocked, I = kImportStateIdentical;
  struct Case {
    int root;
    std::vector<int> ports;
    int rootAfter;
    std::vector<int> portsAfter;
  };
  // In the third case the click itself returns N, but the identical port still counts as taken
  // beside the two unticked ones, so the recomputed root is P. With a locked port in its place, as
  // in the fourth case, the root is N.
  const Case cases[] = {
      {N, {N, T, L, I}, T, {T, T, L, I}},
      {P, {N, T, L}, T, {T, T, L}},
      {T, {T, T, L, I}, P, {N, N, L, I}},  // identical ports stay taken: the root shows both
      {T, {T, L}, N, {N, L}},
  };
  for (const Case& c : cases) {
    std::vector<int> ports = c.ports;
    // The second argument is bound by reference, so FileImportRootState sees the ports after the
    // click whichever argument is evaluated first. Passing a copy would make the result depend on
    // that order.
    const int root = FileImportRootState(ClickFileImportRoot(c.root, ports), ports);
    EXPECT_EQ(ports, c.portsAfter);
    EXPECT_EQ(root, c.rootAfter);
  }
}

TEST(FileImportTicks, PortClicksToggleAndTheRootFollows) {
  constexpr int T = kImportStateTicked, N = kImportStateNotTicked, P = kImportStatePartlyTicked,
                L = kImportStateLocked, I = kImportStateIdentical;
  EXPECT_EQ(ClickFileImportPort(T), N);
  EXPECT_EQ(ClickFileImportPort(N), T);
  // Locked and identical ports come back unchanged, so a click cannot alter them.
  EXPECT_EQ(ClickFileImportPort(L), L);
  EXPECT_EQ(ClickFileImportPort(I), I);
  struct Case {
    int root;
    std::vector<int> ports;
    int after;
  };
  // Locked ports count neither as taken nor as left: {N, L} gives N, while {L, L} and {} decide
  // nothing and keep the root given, P and T. A single identical port is enough for T.
  const Case cases[] = {
      {N, {T, I, L}, T}, {T, {N, L}, N}, {N, {T, N}, P}, {P, {L, L}, P}, {T, {}, T}, {N, {I}, T},
  };
  for (const Case& c : cases) EXPECT_EQ(FileImportRootState(c.root, c.ports), c.after);
}

}  // namespace

// The trace file names a deliverable defines; this test stands in for the plug-in.
#include "PVComponents/TraceLog.h"
// A const at namespace scope has internal linkage unless an extern declaration precedes it, so the
// include above stays ahead of these definitions, and they stay outside the unnamed namespace.
const WCHAR* const g_pszDumpFileName = u"Dump_FileImportTest.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_FileImportTest.txt";
