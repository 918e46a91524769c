// The test interface and class ids shared by the tests and the test server library.
#pragma once
#include "kpl/com/unknown.h"

namespace comtest {
struct ICounter;
}  // namespace comtest
KPL_DECLARE_UUID(comtest::ICounter, "{6C0A1D2E-3B4F-4A5B-9C6D-7E8F90A1B2C3}");

namespace comtest {

// A test interface: adds to a running total.
struct ICounter : IUnknown {
  STDMETHOD(Add)(LONG amount, LONG* total) PURE;
};

// Served by the pseudo-module of the tests.
inline constexpr CLSID kCounterClass = kpl::com::GuidLiteral("{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
// Served by the library ComTestServer.dll.
inline constexpr CLSID kLibraryCounterClass = kpl::com::GuidLiteral("{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8EA}");

}  // namespace comtest
