// The safety passwords of devices moved in the cache (the definition dialog's edit copy): a move, an exchange or a
// chain of moves, made by the dialog or found on a re-read of the ports after the server moved the devices,
// leaves the working tree's passwords where they are while the dialog is open; the working tree taking the cache
// over (OK) gives each device its password at its new port, and a Cancel leaves every password where it was.
// A device the server deletes takes its password with it.
#include <string>
#include <utility>
#include <vector>

#include "drive_config_fixture.h"

namespace {

constexpr int kPortA = 3;
constexpr int kPortB = 4;
constexpr ULONG kPasswordA = 0x0A0A0A0A;
constexpr ULONG kPasswordB = 0x0B0B0B0B;
constexpr ULONG kCommModulePassword = 0x02020202;

class CacheMovePasswordTest : public model_test::DriveConfigFixture {
 protected:
  // The standard drive with its network adapter at port 2 and two devices, A at port 3 and B at port 4, each with
  // its password, as the working tree; its copy as the cache.
  CDriveInterface& WorkingAndCache() {
    CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    LONG host = 0, adapter = 0, a = 0, b = 0;
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 3, 0, 2, 2, &adapter), S_OK);
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &a), S_OK);
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &b), S_OK);
    for (const auto& [port, instance] : {std::pair{2, adapter}, std::pair{kPortA, a}, std::pair{kPortB, b}}) {
      EXPECT_EQ(server->AddAdapterPort(host, port, instance, nullptr), S_OK);
      model.m_nPortSchemaInstance[port] = static_cast<int>(instance);
    }
    model.m_nPortSchemaInstance[0] = host;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 3;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(2, 2, kTreeWorking);
    model.m_lPortSafetyPassword[2] = kCommModulePassword;
    model.m_lPortSafetyPassword[kPortA] = kPasswordA;
    model.m_lPortSafetyPassword[kPortB] = kPasswordB;
    int copy = 0;
    EXPECT_EQ(model.CloneObjectTree(&copy, 1), 1);
    return model;
  }

  // The passwords the working tree holds at its device ports, and nothing else.
  static std::vector<ULONG> WorkingPasswords(const CDriveInterface& model) {
    return std::vector<ULONG>(std::begin(model.m_lPortSafetyPassword), std::end(model.m_lPortSafetyPassword));
  }
  static std::vector<ULONG> Expected(int portA, int portB) {
    std::vector<ULONG> passwords(kModelPortCount, 0);
    passwords[2] = kCommModulePassword;
    passwords[static_cast<size_t>(portA)] = kPasswordA;
    passwords[static_cast<size_t>(portB)] = kPasswordB;
    return passwords;
  }
};

TEST_F(CacheMovePasswordTest, EachDeviceKeepsItsPasswordThroughTheCacheOnOkAndOnCancel) {
  struct Move {
    int from, to;
  };
  struct Case {
    const char* what;
    std::vector<Move> moves;  // in order, from the devices' ports 3 (A) and 4 (B)
    bool exchange;            // the single move exchanges the two devices
    int endA, endB;
  };
  const Case cases[] = {
      {"a move", {{kPortA, 6}}, false, 6, kPortB},
      {"an exchange", {{kPortA, kPortB}}, true, kPortB, kPortA},
      {"a chain", {{kPortB, 6}, {kPortA, kPortB}}, false, kPortB, 6},
  };
  enum class By { kDialog, kServer };
  for (By by : {By::kDialog, By::kServer}) {
    for (const Case& c : cases) {
      for (bool ok : {true, false}) {
        SCOPED_TRACE(std::string(by == By::kDialog ? "the dialog's " : "the server's ") + c.what +
                     (ok ? ", OK" : ", Cancel"));
        CDriveInterface& model = WorkingAndCache();
        const int workingA = model.GetPortSchemaInstance(kPortA, kTreeWorking);
        const int workingB = model.GetPortSchemaInstance(kPortB, kTreeWorking);
        const int cacheA = model.GetPortSchemaInstance(kPortA, kTreeCache);
        const int cacheB = model.GetPortSchemaInstance(kPortB, kTreeCache);
        const int cacheHost = model.GetHostSchemaInstance(kTreeCache);
        ASSERT_GT(cacheA, 0);
        ASSERT_GT(cacheB, 0);

        if (by == By::kDialog) {
          for (const Move& move : c.moves) {
            if (c.exchange) {
              ASSERT_EQ(model.SwapPeripheral(kTreeCache, move.from, move.to), 1);
            } else {
              ASSERT_EQ(model.ChangePeripheralPort(kTreeCache, model.GetPortSchemaInstance(move.from, kTreeCache),
                                                   move.from, move.to),
                        1);
            }
          }
        } else {
          // The server exchanges two devices through a free port.
          const std::vector<Move> serverMoves =
              c.exchange ? std::vector<Move>{{kPortA, 9}, {kPortB, kPortA}, {9, kPortB}} : c.moves;
          for (const Move& move : serverMoves) ASSERT_TRUE(control().MovePortDevice(cacheHost, move.from, move.to));
          ASSERT_EQ(model.ResyncPortSchemaInstances(kTreeCache), 1);
          model.SetModified(1, kTreeCache);
        }
        ASSERT_EQ(model.GetPortSchemaInstance(c.endA, kTreeCache), cacheA);
        ASSERT_EQ(model.GetPortSchemaInstance(c.endB, kTreeCache), cacheB);
        // While the dialog is open the working tree, which a save writes, keeps its devices with their passwords.
        EXPECT_EQ(WorkingPasswords(model), Expected(kPortA, kPortB));

        if (ok) {
          ASSERT_EQ(model.UpdateWorkingFromCache(0), 1);
          EXPECT_EQ(model.GetPortSchemaInstance(c.endA, kTreeWorking), cacheA);
          EXPECT_EQ(model.GetPortSchemaInstance(c.endB, kTreeWorking), cacheB);
          EXPECT_EQ(WorkingPasswords(model), Expected(c.endA, c.endB));
        } else {
          ASSERT_EQ(model.DeleteCacheObjectTree(), 1);
          EXPECT_EQ(model.GetPortSchemaInstance(kPortA, kTreeWorking), workingA);
          EXPECT_EQ(model.GetPortSchemaInstance(kPortB, kTreeWorking), workingB);
          EXPECT_EQ(WorkingPasswords(model), Expected(kPortA, kPortB));
        }
        // The cache's copy of the passwords goes with the cache either way.
        for (int port = 0; port < kModelPortCount; ++port)
          EXPECT_EQ(model.m_lCachePortSafetyPassword[port], 0u) << "port " << port;
        model_.reset();
      }
    }
  }
}

// A device deleted in the cache keeps its password in the working tree when the dialog is cancelled, and so does a
// device another one moved onto the deleted one's port.
TEST_F(CacheMovePasswordTest, ADeviceDeletedInTheCacheKeepsItsPasswordOnCancel) {
  for (bool moveOntoIt : {false, true}) {
    SCOPED_TRACE(moveOntoIt ? "another device moved onto its port" : "deleted alone");
    CDriveInterface& model = WorkingAndCache();
    ASSERT_EQ(model.DeletePeripheral(kTreeCache, kPortB, 1), 1);
    if (moveOntoIt)
      ASSERT_EQ(model.ChangePeripheralPort(kTreeCache, model.GetPortSchemaInstance(kPortA, kTreeCache), kPortA, kPortB),
                1);
    EXPECT_EQ(WorkingPasswords(model), Expected(kPortA, kPortB));
    ASSERT_EQ(model.DeleteCacheObjectTree(), 1);
    EXPECT_EQ(WorkingPasswords(model), Expected(kPortA, kPortB));
    model_.reset();
  }
}

// A device the server deletes from its port (the property pages' delete, in the working tree or the dialog's
// cache) takes its password with it: a device added at that port later starts without one, while the other
// devices keep theirs.
TEST_F(CacheMovePasswordTest, ADeletedDeviceTakesItsPasswordAndTheNextDeviceAtItsPortStartsWithout) {
  for (int tree : {kTreeWorking, kTreeCache}) {
    SCOPED_TRACE(tree == kTreeWorking ? "working tree" : "cache");
    CDriveInterface& model = WorkingAndCache();
    ULONG* passwords = tree == kTreeWorking ? model.m_lPortSafetyPassword : model.m_lCachePortSafetyPassword;
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    const LONG host = model.GetHostSchemaInstance(tree);
    ASSERT_EQ(server->DeleteAdapterPort(host, kPortB), S_OK);
    ASSERT_EQ(model.ResyncPortSchemaInstances(tree), 1);
    ASSERT_EQ(model.GetPortSchemaInstance(kPortB, tree), 0);
    EXPECT_EQ(passwords[kPortB], 0u);
    EXPECT_EQ(passwords[kPortA], kPasswordA);
    EXPECT_EQ(passwords[2], kCommModulePassword);

    LONG next = 0;
    ASSERT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &next), S_OK);
    ASSERT_EQ(server->AddAdapterPort(host, kPortB, next, nullptr), S_OK);
    ASSERT_EQ(model.ResyncPortSchemaInstances(tree), 1);
    ASSERT_EQ(model.GetPortSchemaInstance(kPortB, tree), next);
    EXPECT_EQ(passwords[kPortB], 0u);
    if (tree == kTreeCache) {
      // The working tree, which a Cancel keeps, still has the deleted device with its password.
      EXPECT_EQ(WorkingPasswords(model), Expected(kPortA, kPortB));
      model.SetModified(1, kTreeCache);  // as the dialog marks its copy after the server's change
      ASSERT_EQ(model.UpdateWorkingFromCache(0), 1);
      EXPECT_EQ(model.m_lPortSafetyPassword[kPortB], 0u);
      EXPECT_EQ(model.m_lPortSafetyPassword[kPortA], kPasswordA);
    }
    model_.reset();
  }
}

}  // namespace
