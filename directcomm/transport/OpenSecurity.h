// The security attributes the layer gives its shared objects: a descriptor whose access list is present and
// empty. The platform makes every such object the user's alone whatever the descriptor says.
#pragma once
#include "kpl/win32.h"

class OpenSecurity {
 public:
  OpenSecurity() {
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  OpenSecurity(const OpenSecurity&) = delete;
  OpenSecurity& operator=(const OpenSecurity&) = delete;
  LPSECURITY_ATTRIBUTES get() { return &attributes_; }

 private:
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};
