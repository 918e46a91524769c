// The kernel-table object behind an HRSRC (and the HGLOBAL that LoadResource gives for it): one per resource
// of a bundle, made on first use and removed with the bundle.
#pragma once
#include <memory>

#include "base/handles.h"
#include "kpl/res/bundle.h"

namespace kpl::res {

class ResourceHandle : public KernelObject {
 public:
  ResourceHandle(std::weak_ptr<const Bundle> bundle, size_t index) : bundle_(std::move(bundle)), index_(index) {}
  const char* Kind() const override { return "resource"; }
  // The bundle (kept alive by the caller while it uses the entry) and the entry; null when the bundle is gone.
  std::shared_ptr<const Bundle> Owner() const { return bundle_.lock(); }
  size_t Index() const { return index_; }

 private:
  std::weak_ptr<const kpl::res::Bundle> bundle_;
  size_t index_;
};

}  // namespace kpl::res
