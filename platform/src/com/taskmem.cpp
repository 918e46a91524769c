// Task memory: the allocator of blocks handed between caller and callee.
#include <cstdlib>

#include "kpl/com/activation.h"

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes) {
  if (bytes == 0) {
    std::free(memory);
    return nullptr;
  }
  return std::realloc(memory, bytes);
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }

}  // extern "C"
