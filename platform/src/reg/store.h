// The process's registry: the tree and where it lives (in memory, or a folder shared with other
// processes). Every registry call runs as one transaction on it.
#pragma once
#include <functional>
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

  // Runs `work` under the lock. A reading transaction takes the folder lock shared, a modifying one
  // exclusively; both first reload the store file when another process has replaced it. When a modifying
  // transaction sets `changed`, the store file is rewritten; if that fails, the tree returns to what the
  // file holds and the result is ERROR_CANTWRITE.
  LSTATUS Read(const std::function<LSTATUS(Txn&)>& work);
  LSTATUS Modify(const std::function<LSTATUS(Txn&)>& work);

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
};

}  // namespace kpl::reg
