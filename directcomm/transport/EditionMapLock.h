// The lock around every read or write of the edition map. It is not taken again inside an outer lock of the
// same manager that inhibits nesting. It gives the map only when the header is valid; a map whose header was
// tampered with is dropped for good, and a map another live process holds for 10 seconds is left alone for
// this operation (both traced): the operation then works as without a map.
#pragma once
#include <optional>

#include "transport/EditionManager.h"
#include "transport/EditionMap.h"

class EditionMapLock {
 public:
  // `creating`: the caller made the map and writes its header under this lock.
  EditionMapLock(NetwickClassicEnterpriseManager& manager, bool inhibit, bool creating = false);
  ~EditionMapLock();
  EditionMapLock(const EditionMapLock&) = delete;
  EditionMapLock& operator=(const EditionMapLock&) = delete;

  // The map, or null when it may not be used.
  edition::MapView* map() { return map_ ? &*map_ : nullptr; }

 private:
  NetwickClassicEnterpriseManager& manager_;
  std::optional<edition::MapView> map_;
  bool tookLock_ = false;
  bool setInhibit_ = false;
};
