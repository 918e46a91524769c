#include "attributes/TemplateCache.h"

#include <chrono>
#include <map>
#include <unordered_map>
#include <utility>

#include "attributes/TemplateStore.h"
#include "cip/CountedMemory.h"

namespace {

using Key = std::pair<WORD, WORD>;  // class, revision

struct KeptEntry {
  std::string directory;
  Key key;
  ApKeptTemplate loaded;
  std::string templateFile;
  ApFileStamp templateStamp;
  std::string setFile;  // empty when the template read no set file
  ApFileStamp setStamp;
  ULONGLONG listing = 0;  // the folder listing the stamps were last compared in (ap_PinnedListingGeneration)
};

// Blocks of one folder only: a start with another folder drops what was kept for the last one.
struct Keep {
  std::string directory;
  std::map<Key, KeptEntry> kept;                                // not counted
  std::unordered_map<const OaClassTemplate*, KeptEntry> noted;  // in the table, counted

  ~Keep() { DropKept(); }
  void DropKept() {
    for (auto& [key, entry] : kept) as_FreeUncounted(entry.loaded.block);
    kept.clear();
  }
  void UseDirectory(const std::string& wanted) {
    if (directory == wanted) return;
    DropKept();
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
  KeptEntry entry{directory, Key{classId, revision}, loaded, templateFile, {}, setFile, {}, 0};
  if (loaded.block == nullptr || !SettledStamp(templateFile, entry.templateStamp)) return;
  if (!setFile.empty() && !SettledStamp(setFile, entry.setStamp)) return;
  entry.listing = ap_PinnedListingGeneration();
  Keep& keep = TheKeep();
  keep.UseDirectory(directory);
  keep.noted[loaded.block] = std::move(entry);
}

bool ap_TakeKeptTemplate(const std::string& directory, WORD classId, WORD revision, ApKeptTemplate& kept) {
  Keep& keep = TheKeep();
  // Only the pin's listing tells whether the files changed.
  if (keep.directory != directory || !ap_IsTemplateFolderPinned()) return false;
  const auto found = keep.kept.find(Key{classId, revision});
  if (found == keep.kept.end()) return false;
  KeptEntry entry = std::move(found->second);
  keep.kept.erase(found);
  // The listing the stamps were compared in last answers for them without a look-up.
  const ULONGLONG listing = ap_PinnedListingGeneration();
  const bool unchanged = (listing != 0 && listing == entry.listing) ||
                         (StampUnchanged(entry.templateFile, entry.templateStamp) &&
                          (entry.setFile.empty() || StampUnchanged(entry.setFile, entry.setStamp)));
  if (!unchanged) {
    as_FreeUncounted(entry.loaded.block);
    return false;
  }
  entry.listing = listing;
  as_CountBlock(static_cast<DWORD>(entry.loaded.size));
  kept = entry.loaded;
  keep.noted[kept.block] = std::move(entry);
  return true;
}

bool ap_KeepTemplateBlock(const OaClassTemplate* block, DWORD classSize, DWORD instanceSize) {
  Keep& keep = TheKeep();
  const auto found = keep.noted.find(block);
  if (found == keep.noted.end()) return false;
  KeptEntry entry = std::move(found->second);
  keep.noted.erase(found);
  entry.loaded.classSize = classSize;
  entry.loaded.instanceSize = instanceSize;
  // A block of a folder no longer in use, or a second one of the same class and revision, goes.
  if (entry.directory != keep.directory || keep.kept.count(entry.key) != 0) return false;
  as_UncountBlock(static_cast<DWORD>(entry.loaded.size));
  keep.kept.emplace(entry.key, std::move(entry));
  return true;
}

void ap_DropKeptTemplates() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  TheKeep().DropKept();
}
