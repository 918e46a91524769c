// Apartments: a per-thread entry count, and the process-wide count of threads inside one.
#include <mutex>

#include "com/apartment.h"
#include "com/classes.h"
#include "kpl/com/activation.h"
#include "kpl/sys/dl.h"

namespace {

struct Apartments {
  std::mutex lock;
  int threadsInside = 0;
};
Apartments& TheApartments() {
  static Apartments* apartments = new Apartments;  // lives for the whole process
  return *apartments;
}

// The calling thread's entries. A thread that ends inside its apartment leaves the process count, but
// libraries are freed only by a CoUninitialize that ends the last apartment.
struct ThreadApartment {
  int entries = 0;
  bool multithreaded = false;
  ~ThreadApartment() {
    if (entries > 0) {
      Apartments& a = TheApartments();
      std::lock_guard<std::mutex> guard(a.lock);
      --a.threadsInside;
    }
  }
};
thread_local ThreadApartment t_apartment;

}  // namespace

namespace kpl::com {
bool InApartment() { return t_apartment.entries > 0; }
}  // namespace kpl::com

extern "C" {

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved != nullptr) return E_INVALIDARG;
  const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
  ThreadApartment& mine = t_apartment;
  if (mine.entries > 0) {
    if (mine.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++mine.entries;
    return S_FALSE;
  }
  Apartments& a = TheApartments();
  std::lock_guard<std::mutex> guard(a.lock);
  ++a.threadsInside;
  mine.entries = 1;
  mine.multithreaded = multithreaded;
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& mine = t_apartment;
  if (mine.entries == 0 || --mine.entries > 0) return;
  std::vector<HMODULE> libraries;
  {
    // Taken under the lock, so that a thread entering meanwhile loads its libraries afresh.
    Apartments& a = TheApartments();
    std::lock_guard<std::mutex> guard(a.lock);
    if (--a.threadsInside == 0) libraries = kpl::com::TakeAllLibraries();
  }
  for (HMODULE library : libraries) FreeLibrary(library);
}

void OleUninitialize() { CoUninitialize(); }

}  // extern "C"
