// A private copy of a request path, freed with the object.
#pragma once
#include "cip/RequestPath.h"

class PathCopy {
 public:
  explicit PathCopy(const AsIOI* path) : chain_(path != nullptr ? as_CopyIOI(path) : nullptr) {}
  ~PathCopy() {
    if (chain_ != nullptr) as_FreeIOI(chain_);
  }
  PathCopy(const PathCopy&) = delete;
  PathCopy& operator=(const PathCopy&) = delete;
  AsIOI* get() const { return chain_; }

 private:
  AsIOI* chain_;
};
