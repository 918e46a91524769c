/*
 * Keeps one process-wide table, guarded by a single mutex, of registered opens and recorded
 * attributes by file. An open enters through Register and leaves when its OpenRecord is destroyed,
 * so the table holds plain pointers to records that the callers own. The sharing queries read the
 * same lists without adding to them. Attributes are kept apart from the opens, so closing a handle
 * does not drop them.
 */
#include "fs/inode_state.h"

#include <map>
#include <mutex>
#include <vector>

#include "kpl/fs/files.h"

namespace kpl::fs {

namespace {
struct OpenTable {
  std::mutex lock;
  std::map<FileId, std::vector<const OpenRecord*>> opens;
  std::map<FileId, DWORD> attributes;

  // The check runs both ways: each side's access must be shared by the other. A new reader that
  // shares only reading conflicts with a registered writer, even one that shares reading, because
  // the fourth test fails. Deletion is not weighed here; SharingAllowsDelete covers it.
  static bool Compatible(DWORD access, DWORD share, const OpenRecord& other) {
    if ((access & kAccessRead) && !(other.shareMode() & FILE_SHARE_READ)) return false;
    if ((access & kAccessWrite) && !(other.shareMode() & FILE_SHARE_WRITE)) return false;
    if ((other.access() & kAccessRead) && !(share & FILE_SHARE_READ)) return false;
    if ((other.access() & kAccessWrite) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
  }
};

OpenTable& TheTable() {
  static OpenTable* table = new OpenTable;  // handles may close during static destruction
  return *table;
}
}  // namespace

std::unique_ptr<OpenRecord> OpenRecord::Register(FileId id, DWORD access, DWORD shareMode) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<const OpenRecord*>& list = t.opens[id];
  for (const OpenRecord* other : list)
    if (!OpenTable::Compatible(access, shareMode, *other)) {
      if (list.empty()) t.opens.erase(id);
      return nullptr;
    }
  // Still under the lock that covered the check, so two conflicting opens cannot both pass.
  std::unique_ptr<OpenRecord> record(new OpenRecord(id, access, shareMode));
  list.push_back(record.get());
  return record;
}

OpenRecord::~OpenRecord() {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.opens.find(id_);
  if (it == t.opens.end()) return;
  std::erase(it->second, this);
  // Dropping the emptied list keeps the map from growing with each file ever opened.
  if (it->second.empty()) t.opens.erase(it);
}

bool SharingAllows(FileId id, DWORD access, DWORD shareMode) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.opens.find(id);
  if (it == t.opens.end()) return true;
  for (const OpenRecord* other : it->second)
    if (!OpenTable::Compatible(access, shareMode, *other))
      return false;
  return true;
}

bool SharingAllowsDelete(FileId id) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.opens.find(id);
  if (it == t.opens.end()) return true;
  for (const OpenRecord* other : it->second)
    if (!(other->shareMode() & FILE_SHARE_DELETE)) return false;
  return true;
}

std::optional<DWORD> RecordedAttributes(FileId id) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.attributes.find(id);
  if (it == t.attributes.end()) return std::nullopt;
  return it->second;
}

void RecordAttributes(FileId id, DWORD attributes) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.attributes[id] = attributes;
}

void ForgetAttributes(FileId id) {
  OpenTable& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.attributes.erase(id);
}

}  // namespace kpl::fs
