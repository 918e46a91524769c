#include "sys/named.h"

#include <map>
#include <mutex>
#include <string>

namespace kpl::sync {
namespace {
struct Registry {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KernelObject>, std::less<>> objects;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: handles may be closed during static destruction
  return *registry;
}

// Under the registry lock: the live object of that name, forgetting it when it has gone.
std::shared_ptr<KernelObject> LiveLocked(Registry& r, std::u16string_view name) {
  auto it = r.objects.find(name);
  if (it == r.objects.end()) return nullptr;
  std::shared_ptr<KernelObject> object = it->second.lock();
  if (object == nullptr) r.objects.erase(it);
  return object;
}
}  // namespace

NamedLookup FindOrCreateNamed(std::u16string_view name, const std::function<std::shared_ptr<KernelObject>()>& make) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (std::shared_ptr<KernelObject> existing = LiveLocked(r, name)) return {existing, true};
  std::shared_ptr<KernelObject> made = make();
  r.objects[std::u16string(name)] = made;
  return {made, false};
}

std::shared_ptr<KernelObject> FindNamed(std::u16string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return LiveLocked(r, name);
}

}  // namespace kpl::sync
