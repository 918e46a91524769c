// The process-wide state behind the edition manager: the manager and its references, the lock its calls
// take, the environment, and the dump text buffer.
#pragma once
#include <mutex>
#include <string>

#include "transport/EditionManager.h"

namespace edition {

struct ManagerSlot {
  NetwickClassicEnterpriseManager* manager = nullptr;
  int references = 0;
};
ManagerSlot& TheManagerSlot();
// Taken by every call on the manager (the layer starts and stops on one thread, but nothing forbids more).
std::recursive_mutex& ManagerLock();
// Whether this process ever made a manager (no lock taken).
bool EditionManagerEverMade();
EditionEnvironment ManagerEnvironment();

// The dump text buffer (at most 65,999 characters) and its valid flag, built one at a time.
void ClearDumpText();
void StoreDumpText(std::string text, bool markValid);

}  // namespace edition
