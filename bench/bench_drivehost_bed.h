// The start of every in-process drivehost bed: drivehost's objects in this process under a temporary root, with
// the registry in a folder there, the drive's libraries registered.
#pragma once

#include <cstdio>
#include <memory>

#include "DriveHost.h"
#include "kpl/kpltest.h"

namespace kpl::bench {

class DriveHostBed {
 public:
  DriveHostBed() {
    kpl::test::useRegistryDir(root_.path() + "/registry");
    host_ = std::make_unique<host::drivehost::DriveHost>();
    ready_ = host_->Register();
    if (!ready_) std::fputs(host_->report().Text({}).c_str(), stderr);
  }
  DriveHostBed(const DriveHostBed&) = delete;
  DriveHostBed& operator=(const DriveHostBed&) = delete;
  // Whether the libraries were registered (what failed is printed when not).
  bool Ready() const { return ready_; }

 protected:
  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<host::drivehost::DriveHost> host_;
  bool ready_ = false;
};

}  // namespace kpl::bench
