// A stand-in deliverable that the test executable links at build time: nobody loads it with LoadLibrary,
// so it is attached when its state is first entered.
#include "kpl/afx.h"

namespace {

class CLinkedApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    ++m_initCount;
    return TRUE;
  }
  int m_initCount = 0;
};

CLinkedApp theApp;

}  // namespace

extern "C" {

KPL_EXPORT int LinkedInitCount() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return theApp.m_initCount;
}

KPL_EXPORT HINSTANCE LinkedInstance() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetInstanceHandle();
}

KPL_EXPORT const WCHAR* LinkedAppName() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetAppName();
}

}  // extern "C"
