#include "reg/store.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <utility>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "reg/storefile.h"

namespace kpl::reg {
namespace {

uint64_t NewNonce() {
  std::random_device device;
  uint64_t nonce = (uint64_t(device()) << 32) ^ device() ^
                   uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(getpid());
  return nonce == 0 ? 1 : nonce;
}

// A tree with nothing in it, whose ids continue after `nextId` so that no old handle reaches a new key.
Tree EmptyTreeAfter(uint64_t nextId) {
  Tree tree;
  tree.nextId = nextId;
  return tree;
}

}  // namespace

Store& Store::Instance() {
  static Store* store = new Store;  // lives on through static destruction: handles may close late
  return *store;
}

LSTATUS Store::Read(const std::function<LSTATUS(Txn&)>& work) { return Run(false, work); }
LSTATUS Store::Modify(const std::function<LSTATUS(Txn&)>& work) { return Run(true, work); }

LSTATUS Store::Run(bool modify, const std::function<LSTATUS(Txn&)>& work) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode_ == Mode::Unchosen) ChooseDefaultFolder();
  Txn txn{tree_, epoch_};
  if (mode_ == Mode::Memory) return work(txn);

  if (LSTATUS opened = Open(); opened != ERROR_SUCCESS) return opened;
  if (batchLock_ != nullptr) {
    // The batch holds the folder's lock: nobody else has committed since it took it.
    LSTATUS result = work(txn);
    if (modify && txn.changed) batchChanged_ = true;
    return result;
  }
  if (!modify && commitsKnown_ && commits_.Load() == commitsSeen_) return work(txn);

  FileLock lock;
  std::string error;
  // Reading without the lock still sees a whole file (it is only ever replaced by a rename), so only a
  // change takes it, and a reader never waits for another process's batch.
  if (modify && !lock.Acquire(StorePaths(folder_).lock, true, error)) {
    Report("lock", error);
    return ERROR_CANTWRITE;
  }
  // Counted before the file is read: a commit that lands meanwhile is seen again at the next call.
  const uint64_t commits = commits_.Load();
  Refresh(false);
  NoteCommitsSeen(commits);
  LSTATUS result = work(txn);
  if (modify && txn.changed) {
    if (batchDepth_ > 0) {
      // The batch's first change: the lock stays taken until the batch ends, which writes the store.
      batchLock_ = std::make_unique<FileLock>(std::move(lock));
      batchChanged_ = true;
      return result;
    }
    if (LSTATUS written = Commit(); written != ERROR_SUCCESS) return written;
  }
  return result;
}

void Store::NoteCommitsSeen(uint64_t commits) {
  commitsSeen_ = commits;
  // An odd count is a writer that stopped between its two steps: its file is checked at every call.
  commitsKnown_ = commits_.Mapped() && commitsSeen_ % 2 == 0;
}

void Store::BeginBatch() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Chosen now: the choice starts the store afresh, which must not end the batch.
  if (mode_ == Mode::Unchosen) ChooseDefaultFolder();
  ++batchDepth_;
}

LSTATUS Store::EndBatch() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (batchDepth_ == 0 || --batchDepth_ > 0) return ERROR_SUCCESS;
  LSTATUS result = ERROR_SUCCESS;
  if (batchChanged_ && mode_ == Mode::Folder) result = Commit();
  batchChanged_ = false;
  batchLock_.reset();
  return result;
}

void Store::ChooseDefaultFolder() {
  const char* configured = getenv("KPL_REGISTRY_DIR");
  if (configured != nullptr && *configured != '\0') {
    Reset(Mode::Folder, configured, false);
    return;
  }
  const char* temp = getenv("TMPDIR");
  std::string base = (temp != nullptr && temp[0] == '/') ? temp : "/tmp";
  Reset(Mode::Folder, base + "/kpl-registry-" + std::to_string(geteuid()), true);
}

void Store::Reset(Mode mode, const std::string& folder, bool privateFolder) {
  mode_ = mode;
  ++epoch_;
  tree_ = Tree();
  tree_.nonce = NewNonce();
  folder_ = folder;
  privateFolder_ = privateFolder;
  folderChecked_ = false;
  committed_.clear();
  seen_ = FileStamp{};
  seenMalformed_ = false;
  skipNextRename_ = false;
  commits_.Close();
  commitsKnown_ = false;
  // An open batch goes on in the new store; what it changed in the old one is dropped with it.
  batchLock_.reset();
  batchChanged_ = false;
}

LSTATUS Store::Open() {
  if (folderChecked_) return folderStatus_;
  folderChecked_ = true;
  folderStatus_ = ERROR_SUCCESS;
  std::string error;
  if (!PrepareFolder(folder_, privateFolder_, error)) {
    Report("open", error);
    // A shared temp folder that is not ours is never used: someone else controls what it holds. Another
    // folder that could not be made reads as empty, and changes fail when they cannot take its lock.
    if (privateFolder_) folderStatus_ = ERROR_ACCESS_DENIED;
  }
  if (folderStatus_ == ERROR_SUCCESS) commits_.Open(StorePaths(folder_).lock);
  return folderStatus_;
}

bool Store::Refresh(bool force) {
  StorePaths paths(folder_);
  FileStamp stamp;
  std::string image, error;
  switch (ReadStoreFile(paths.store, seen_, force, kStoreStampSize, kMaxStoreSize, stamp, image, error)) {
    case ReadOutcome::Unchanged:
      return !seenMalformed_;
    case ReadOutcome::Absent:
      if (seen_.present || force) {
        tree_ = EmptyTreeAfter(tree_.nextId);
        tree_.nonce = NewNonce();
        committed_.clear();
      }
      seen_ = stamp;
      seenMalformed_ = false;
      return true;
    case ReadOutcome::Failed:
      if (!(stamp == seen_)) Report("load", error + "; keeping the registry as it was");
      seen_ = stamp;
      return false;
    case ReadOutcome::Read:
      break;
  }
  seen_ = stamp;
  Tree loaded;
  std::string reason;
  if (!DecodeStore(image, loaded, reason)) {
    Report("load", paths.store + " is malformed (" + reason + "); keeping the registry as it was");
    seenMalformed_ = true;
    return false;
  }
  loaded.nextId = std::max(loaded.nextId, tree_.nextId);
  tree_ = std::move(loaded);
  committed_ = std::move(image);
  seenMalformed_ = false;
  return true;
}

LSTATUS Store::Commit() {
  // Odd while the file is being replaced, even again after, whatever the outcome.
  uint64_t count = commits_.Load();
  count += count % 2;
  commits_.Store(count + 1);
  const LSTATUS result = WriteCommit();
  commits_.Store(count + 2);
  NoteCommitsSeen(count + 2);
  return result;
}

LSTATUS Store::WriteCommit() {
  ++tree_.generation;
  // The store is encoded whole at every change; it is about as large as it was last time.
  std::string image = EncodeStore(tree_, committed_.size() + 4096);
  if (image.size() > kMaxStoreSize) {
    Report("write", "the registry would exceed " + std::to_string(kMaxStoreSize) + " bytes");
    Rollback();
    return ERROR_CANTWRITE;
  }
  StorePaths paths(folder_);
  FileStamp stamp;
  std::string error, keptAs;
  bool skipRename = std::exchange(skipNextRename_, false);
  if (!WriteStoreFile(paths, image, kStoreStampSize, skipRename, seenMalformed_, stamp, keptAs, error)) {
    Report("write", error);
    Rollback();
    return ERROR_CANTWRITE;
  }
  if (seenMalformed_)
    Report("write", "replaced the malformed " + paths.store +
                        (keptAs.empty() ? " (no copy could be kept)" : " (kept as " + keptAs + ")"));
  committed_ = std::move(image);
  seen_ = stamp;
  seenMalformed_ = false;
  return ERROR_SUCCESS;
}

void Store::Rollback() {
  Tree restored;
  std::string reason;
  if (committed_.empty() || !DecodeStore(committed_, restored, reason)) {
    restored = EmptyTreeAfter(tree_.nextId);
    restored.nonce = tree_.nonce;
    restored.generation = tree_.generation - 1;
  }
  tree_ = std::move(restored);
}

void Store::Report(std::string_view api, const std::string& text) {
  Journal("registry", api, Utf16FromUtf8(text));
}

void Store::UseMemory() {
  std::lock_guard<std::mutex> guard(mutex_);
  Reset(Mode::Memory, "", false);
}

void Store::UseFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(mutex_);
  Reset(Mode::Folder, folder, false);
}

void Store::UseDefault() {
  std::lock_guard<std::mutex> guard(mutex_);
  ChooseDefaultFolder();
}

bool Store::Reload() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode_ == Mode::Unchosen) ChooseDefaultFolder();
  if (mode_ == Mode::Memory) return true;
  if (Open() != ERROR_SUCCESS) return false;
  const uint64_t commits = commits_.Load();
  const bool loaded = Refresh(true);
  NoteCommitsSeen(commits);
  return loaded;
}

void Store::SkipNextRename() {
  std::lock_guard<std::mutex> guard(mutex_);
  skipNextRename_ = true;
}

std::string Store::StoreFile() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode_ == Mode::Unchosen) ChooseDefaultFolder();
  return mode_ == Mode::Folder ? StorePaths(folder_).store : std::string();
}

}  // namespace kpl::reg
