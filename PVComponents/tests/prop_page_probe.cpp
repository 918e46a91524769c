// A stand-in page deliverable: two classes on its registration list behind the shared COM exports. Each
// living object holds a module lock, as the panels do.
#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "prop_page_probe.h"

namespace {

// Defines two COM classes and two static registration objects that put them on the list the shared
// exports work from, as the library loads. Both classes take reference counting and QueryInterface
// from one template and supply only the interface lookup. The module lock follows each object's
// first and last reference, while construction and destruction drive a separate count that callers
// can read through an export.
LONG g_liveObjects = 0;

// Reference counting of the probe classes; each class names the interfaces it answers.
template <class... Interfaces>
class ProbeObject : public Interfaces... {
 public:
  ProbeObject() { InterlockedIncrement(&g_liveObjects); }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Find(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    const LONG count = InterlockedIncrement(&m_references);
    // The lock comes with the first reference, not with construction, so an object that was made
    // but never referenced holds none.
    if (count == 1) LockModule();
    return static_cast<ULONG>(count);
  }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG count = InterlockedDecrement(&m_references);
    if (count == 0) {
      // The destructor runs while the module is still locked. Afterwards only the local count may
      // be used, because m_references went with the object.
      delete this;
      UnlockModule();
    }
    return static_cast<ULONG>(count);
  }

 protected:
  ~ProbeObject() override { InterlockedDecrement(&g_liveObjects); }
  // The interface `iid` of the object, or null.
  virtual void* Find(REFIID iid) = 0;

 private:
  LONG m_references = 0;
};

class CProbePanel final : public ProbeObject<probe::IProbePanel> {
 public:
  STDMETHODIMP GetKind(LONG* kind) override {
    *kind = probe::kPanelKind;
    return S_OK;
  }

 private:
  void* Find(REFIID iid) override {
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(probe::IProbePanel)) return static_cast<probe::IProbePanel*>(this);
    return nullptr;
  }
};

class CProbeDualPanel final : public ProbeObject<probe::IProbePanel, probe::IProbeExtra> {
 public:
  STDMETHODIMP GetKind(LONG* kind) override {
    *kind = probe::kDualPanelKind;
    return S_OK;
  }
  STDMETHODIMP Twice(LONG value, LONG* result) override {
    *result = 2 * value;
    return S_OK;
  }

 private:
  void* Find(REFIID iid) override {
    // Both bases derive from IUnknown, so IUnknown is answered through IProbePanel each time;
    // callers compare that pointer to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(probe::IProbePanel)) return static_cast<probe::IProbePanel*>(this);
    if (iid == KPL_UUIDOF(probe::IProbeExtra)) return static_cast<probe::IProbeExtra*>(this);
    return nullptr;
  }
};

BOOL MatchPanel(REFCLSID clsid) { return ClsidMatchesText(clsid, probe::kPanelClassText); }
BOOL MatchDualPanel(REFCLSID clsid) { return ClsidMatchesText(clsid, probe::kDualPanelClassText); }

CPVPropPageRegistration g_panelRegistration(MatchPanel, CreatePVPropPageClassFactory<CProbePanel>,
                                            probe::kPanelDescription, probe::kPanelClassText);
CPVPropPageRegistration g_dualPanelRegistration(MatchDualPanel,
                                                CreatePVPropPageClassFactory<CProbeDualPanel, probe::IProbePanel>,
                                                probe::kDualPanelDescription, probe::kDualPanelClassText);

}  // namespace

PV_IMPLEMENT_COM_EXPORTS();

// Adding 0 reads the counter atomically and leaves it unchanged.
extern "C" KPL_EXPORT LONG ProbeLiveObjects() { return InterlockedExchangeAdd(&g_liveObjects, 0); }
