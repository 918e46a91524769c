// The grid kit's life in the process (GXInit / GXForceTerminate).
#pragma once

namespace kpl::grid {

// Journals `api` when the kit was terminated before it is used again.
void CheckKitAlive(const char* api);

}  // namespace kpl::grid
