// The drive model's change state: the modified flag and the three change flags of each tree, the dirty flags,
// and a commit that fails (a model bound to no host module cannot save) leaving every flag standing.
#include <gtest/gtest.h>

#include "model/DriveInterface.h"

namespace {

// Every flag of the model that a commit may clear, in one comparable record.
struct Flags {
  int modified[6];
  int host[6];
  int comm[6];
  int third[6];
  int dirty[5];
  bool operator==(const Flags&) const = default;
};

Flags Snapshot(const CDriveInterface& model) {
  Flags flags{};
  for (int tree = 0; tree < 6; ++tree) {
    flags.modified[tree] = model.IsModified(tree);
    flags.host[tree] = model.IsHostConfigChanged(tree);
    flags.comm[tree] = model.IsCommModuleConfigChanged(tree);
    flags.third[tree] = model.IsHostFlag119Set(tree);
  }
  flags.dirty[0] = model.IsTypeDefinitionDirty();
  flags.dirty[1] = model.IsRevisionDirty();
  flags.dirty[2] = model.IsIOConfigDirty();
  flags.dirty[3] = model.IsRatingDirty();
  flags.dirty[4] = model.IsAxisAssignmentDirty();
  return flags;
}

TEST(ModelChangeTracking, ModifiedFlagsExistForTheFourSavedTreesOnly) {
  CDriveInterface model;
  for (int tree : {1, 3, 4, 5}) {
    model.SetModified(1, tree);
    EXPECT_EQ(model.IsModified(tree), 1) << tree;
    model.SetModified(2, tree);  // not a flag value: ignored
    EXPECT_EQ(model.IsModified(tree), 1) << tree;
  }
  model.SetModified(1, kTreeOnline);
  model.SetModified(1, kKindStoredWorking);
  EXPECT_EQ(model.IsModified(kTreeOnline), 0);
  EXPECT_EQ(model.IsModified(kKindStoredWorking), 0);
  model.ClearModified(kTreeCache);
  EXPECT_EQ(model.IsModified(kTreeCache), 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
}

TEST(ModelChangeTracking, HostFlagsMarkTheirTreeModifiedOnlyWhenSet) {
  using Setter = void (CDriveInterface::*)(int, int, int);
  using Reader = int (CDriveInterface::*)(int) const;
  const std::pair<Setter, Reader> flags[] = {
      {&CDriveInterface::SetHostConfigChanged, &CDriveInterface::IsHostConfigChanged},
      {&CDriveInterface::SetHostFlag119, &CDriveInterface::IsHostFlag119Set}};
  for (const auto& [set, read] : flags) {
    for (int tree : {1, 3, 4, 5}) {
      SCOPED_TRACE(tree);
      CDriveInterface model;
      (model.*set)(1, 0, tree);
      EXPECT_EQ((model.*read)(tree), 1);
      EXPECT_EQ(model.IsModified(tree), 1);
      for (int other : {1, 3, 4, 5}) {
        if (other == tree) continue;
        EXPECT_EQ((model.*read)(other) + model.IsModified(other), 0) << other;
      }
      // Clearing, with or without the CCV reset asked for, leaves the modified flag alone.
      (model.*set)(0, 1, tree);
      EXPECT_EQ((model.*read)(tree), 0);
      EXPECT_EQ(model.IsModified(tree), 1);
    }
    // The online tree has no such flag: nothing is stored and nothing else happens.
    CDriveInterface model;
    (model.*set)(1, 1, kTreeOnline);
    EXPECT_EQ((model.*read)(kTreeOnline), 0);
    EXPECT_EQ(Snapshot(model), Snapshot(CDriveInterface()));
  }
}

TEST(ModelChangeTracking, CommModuleFlagMarksModifiedOnlyForATreeWithAConnectedPort) {
  for (int port : {-1, 0, 3}) {
    SCOPED_TRACE(port);
    CDriveInterface model;
    model.m_nCacheConnectedCommModulePort = port;
    model.SetCommModuleConfigChanged(1, 1, kTreeCache);
    EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeCache), 1);  // stored in every case
    EXPECT_EQ(model.IsModified(kTreeCache), port > 0 ? 1 : 0);
    EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeWorking), 0);
    model.SetCommModuleConfigChanged(0, 0, kTreeCache);
    EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeCache), 0);
  }
  CDriveInterface model;
  model.m_nOnlineConnectedCommModulePort = 2;
  model.SetCommModuleConfigChanged(1, 0, kTreeOnline);
  EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeOnline), 0);
  EXPECT_EQ(model.IsModified(kTreeOnline), 0);
}

// Every tree's flags set, and the five dirty flags.
void SetEverything(CDriveInterface& model) {
  model.m_nConnectedCommModulePort = 2;
  model.m_nCacheConnectedCommModulePort = 2;
  for (int tree : {1, 3, 4, 5}) {
    model.SetHostConfigChanged(1, 0, tree);
    model.SetCommModuleConfigChanged(1, 0, tree);
    model.SetHostFlag119(1, 0, tree);
  }
  model.SetTypeDefinitionDirty(1);
  model.SetRevisionDirty(1);
  model.SetIOConfigDirty(1);
  model.SetRatingDirty(1);
  model.SetAxisAssignmentDirty(1);
}

TEST(ModelChangeTracking, AFailedCommitLeavesEveryFlagForTheNextAttempt) {
  // A model bound to no host module cannot save into extended properties: the commit reports the failure and
  // clears nothing.
  for (int online : {0, 1}) {
    SCOPED_TRACE(online);
    CDriveInterface model;
    SetEverything(model);
    model.m_bIsOnline = online;
    const Flags before = Snapshot(model);
    EXPECT_EQ(model.CommitModel(0), 0);
    EXPECT_EQ(model.CommitModel(1), 0);
    EXPECT_EQ(model.CommitModelImmediate(), 0);
    EXPECT_EQ(Snapshot(model), before);
  }
}

}  // namespace
