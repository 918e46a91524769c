// The process's registry: the tree and where it lives (in memory, or a folder shared with other
// processes). Every registry call runs as one transaction on it.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kpl/base/types.h"
#include "reg/diskfiles.h"
#include "reg/tree.h"

namespace kpl::reg {

struct Txn {
  Tree& tree;
  uint64_t epoch;        // handles made before a switch of the store no longer count
  bool changed = false;  // set by a modifying transaction that changed the tree
};

class Store {
 public:
  static Store& Instance();

  // Runs `work` under the lock. A reading transaction runs on the loaded tree while no process has committed
  // since it was loaded (the folder's commit counter says so); otherwise it takes the folder lock shared and
  // reloads the store file when another process has replaced it. A modifying one takes the lock exclusively
  // and reloads first. When a modifying transaction sets `changed`, the store file is rewritten; if that
  // fails, the tree returns to what the file holds and the result is ERROR_CANTWRITE.
  LSTATUS Read(const std::function<LSTATUS(Txn&)>& work);
  LSTATUS Modify(const std::function<LSTATUS(Txn&)>& work);

  // A batch of changes written once at its end (kpl::reg::BeginChangeBatch).
  void BeginBatch();
  LSTATUS EndBatch();

  // Test controls (see kpl/test/registry.h).
  void UseMemory();
  void UseFolder(const std::string& folder);
  void UseDefault();
  bool Reload();
  void SkipNextRename();
  std::string StoreFile();

 private:
  enum class Mode { Unchosen, Memory, Folder };

  LSTATUS Run(bool modify, const std::function<LSTATUS(Txn&)>& work);
  void ChooseDefaultFolder();
  void Reset(Mode mode, const std::string& folder, bool privateFolder);
  LSTATUS Open();  // makes sure the folder exists (checked once per folder)
  bool Refresh(bool force);
  LSTATUS Commit();
  LSTATUS WriteCommit();
  // Remembers the commit count the tree matches: the count read before the store file was.
  void NoteCommitsSeen(uint64_t commits);
  void Rollback();
  void Report(std::string_view api, const std::string& text);

  std::mutex mutex_;
  Mode mode_ = Mode::Unchosen;
  uint64_t epoch_ = 1;
  Tree tree_;
  // Folder mode: where the files are, the image the tree matches, and the version of the file it came from.
  std::string folder_;
  bool privateFolder_ = false;
  bool folderChecked_ = false;
  LSTATUS folderStatus_ = 0;
  std::string committed_;
  FileStamp seen_;
  bool seenMalformed_ = false;
  bool skipNextRename_ = false;
  // Commits of every process to the folder; the count the tree matches, when it is known to.
  CommitCounter commits_;
  uint64_t commitsSeen_ = 0;
  bool commitsKnown_ = false;
  // An open batch: its depth, the exclusive lock its first change took, whether it changed the tree.
  int batchDepth_ = 0;
  std::unique_ptr<FileLock> batchLock_;
  bool batchChanged_ = false;
};

}  // namespace kpl::reg
