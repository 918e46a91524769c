#include "attributes/TemplateCache.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include "attributes/TemplateStore.h"
#include "cip/CountedMemory.h"

namespace {

using Key = std::pair<WORD, WORD>;  // class, revision

struct KeyHash {
  size_t operator()(const Key& key) const { return (size_t{key.first} << 16) | key.second; }
};

struct KeptEntry {
  std::string directory;
  Key key;
  ApKeptTemplate loaded;
  std::string templateFile;
  ApFileStamp templateStamp;
  std::string setFile;  // empty when the template read no set file
  ApFileStamp setStamp;
  ULONGLONG listing = 0;  // the folder listing the stamps were last compared in (ap_PinnedListingGeneration)
  bool inTable = false;   // the block is in the template table (counted), else kept (not counted)
};

// Blocks of one folder only: a start with another folder drops what was kept for the last one. A block goes
// to the table and back at every start and stop, so it stays where it is and only its state changes.
struct Keep {
  std::string directory;
  // This folder's, one per class and revision: hashed, as every start looks up each class's block and every
  // stop hands each back (in a tree, each look-up went through several nodes far apart in memory).
  std::unordered_map<Key, KeptEntry, KeyHash> entries;
  std::unordered_map<const OaClassTemplate*, KeptEntry> others;  // in the table: another folder's, or a second
                                                                 // block of a class and revision

  ~Keep() { DropKept(); }
  void DropKept() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.inTable) {
        ++it;
        continue;
      }
      as_FreeUncounted(it->second.loaded.block);
      it = entries.erase(it);
    }
  }
  void UseDirectory(const std::string& wanted) {
    if (directory == wanted) return;
    DropKept();
    // Blocks of the old folder still in the table are let go at the stop like any stray one.
    for (auto& [key, entry] : entries) others.emplace(entry.loaded.block, std::move(entry));
    entries.clear();
    directory = wanted;
  }
};

Keep& TheKeep() {
  static Keep keep;
  return keep;
}

// A file written within this much real time of its read may be written again within the same tick of the
// file system's clock, unseen by its stamp: its template is not kept.
constexpr ULONGLONG kSettledFileTicks = 2 * 10'000'000ULL;  // 2 s in 100 ns ticks

// The real time now in 100 ns ticks since 1601, as file times count (the platform clock may be a test's).
ULONGLONG FileTimeNow() {
  constexpr ULONGLONG kTicksFrom1601To1970 = 11'644'473'600ULL * 10'000'000ULL;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return kTicksFrom1601To1970 +
         static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100);
}

// The stamp of a file that has settled; false when the listing has none or the file was written just now.
bool SettledStamp(const std::string& file, ApFileStamp& stamp) {
  return ap_PinnedTemplateStamp(file, stamp) && stamp.lastWrite + kSettledFileTicks <= FileTimeNow();
}

bool StampUnchanged(const std::string& file, const ApFileStamp& stamp) {
  ApFileStamp now;
  return ap_PinnedTemplateStamp(file, now) && now == stamp;
}

}  // namespace

void ap_NoteLoadedTemplate(const std::string& directory, WORD classId, WORD revision, const ApKeptTemplate& loaded,
                           const std::string& templateFile, const std::string& setFile) {
  KeptEntry entry{directory, Key{classId, revision}, loaded, templateFile, {}, setFile, {}, 0, true};
  if (loaded.block == nullptr || !SettledStamp(templateFile, entry.templateStamp)) return;
  if (!setFile.empty() && !SettledStamp(setFile, entry.setStamp)) return;
  entry.listing = ap_PinnedListingGeneration();
  Keep& keep = TheKeep();
  keep.UseDirectory(directory);
  if (keep.entries.count(entry.key) != 0) {
    keep.others[loaded.block] = std::move(entry);
    return;
  }
  const Key key = entry.key;
  keep.entries.emplace(key, std::move(entry));
}

bool ap_TakeKeptTemplate(const std::string& directory, WORD classId, WORD revision, ApKeptTemplate& kept) {
  Keep& keep = TheKeep();
  // Only the pin's listing tells whether the files changed.
  if (keep.directory != directory || !ap_IsTemplateFolderPinned()) return false;
  const auto found = keep.entries.find(Key{classId, revision});
  if (found == keep.entries.end() || found->second.inTable) return false;
  KeptEntry& entry = found->second;
  // The listing the stamps were compared in last answers for them without a look-up.
  const ULONGLONG listing = ap_PinnedListingGeneration();
  const bool unchanged = (listing != 0 && listing == entry.listing) ||
                         (StampUnchanged(entry.templateFile, entry.templateStamp) &&
                          (entry.setFile.empty() || StampUnchanged(entry.setFile, entry.setStamp)));
  if (!unchanged) {
    as_FreeUncounted(entry.loaded.block);
    keep.entries.erase(found);
    return false;
  }
  entry.listing = listing;
  entry.inTable = true;
  as_CountBlock(static_cast<DWORD>(entry.loaded.size));
  kept = entry.loaded;
  return true;
}

bool ap_KeepTemplateBlock(const OaClassTemplate* block, WORD classId, WORD revision, DWORD classSize,
                          DWORD instanceSize, bool counted) {
  Keep& keep = TheKeep();
  const auto own = keep.entries.find(Key{classId, revision});
  if (own != keep.entries.end() && own->second.inTable && own->second.loaded.block == block) {
    KeptEntry& entry = own->second;
    entry.loaded.classSize = classSize;
    entry.loaded.instanceSize = instanceSize;
    entry.inTable = false;
    if (counted) as_UncountBlock(static_cast<DWORD>(entry.loaded.size));
    return true;
  }
  const auto found = keep.others.find(block);
  if (found == keep.others.end()) return false;
  KeptEntry entry = std::move(found->second);
  keep.others.erase(found);
  // A block of a folder no longer in use, or a second one of the same class and revision, goes.
  if (entry.directory != keep.directory || keep.entries.count(entry.key) != 0) return false;
  entry.loaded.classSize = classSize;
  entry.loaded.instanceSize = instanceSize;
  entry.inTable = false;
  if (counted) as_UncountBlock(static_cast<DWORD>(entry.loaded.size));
  const Key key = entry.key;
  keep.entries.emplace(key, std::move(entry));
  return true;
}

void ap_DropKeptTemplates() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  TheKeep().DropKept();
}
