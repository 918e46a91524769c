// The mix-in of every directed control of a module definition dialog: the control is bound to its director when
// the dialog initialises and reaches it only through GetDirector. The director is normally the dialog itself; a
// director reached over COM is presented through the control's own CModDefDirectorWrapper.
#pragma once
#include <memory>

#include "ModDefCore/IModDefDirector.h"
#include "ModDefCore/ITreeModDefDirector.h"
#include "ModDefCore/ModDefDirectorWrapper.h"

class CModDefDirectedCtrlBase {
 public:
  CModDefDirectedCtrlBase() = default;
  // A copy is bound to the same directors; it makes a wrapper of its own when it needs one.
  CModDefDirectedCtrlBase(const CModDefDirectedCtrlBase& other);
  CModDefDirectedCtrlBase& operator=(const CModDefDirectedCtrlBase& other);
  virtual ~CModDefDirectedCtrlBase();

  // Binds a COM director; E_INVALIDARG (logged) for null. Neither director is reference counted.
  virtual HRESULT InitDirectedCtrl(ITreeModDefDirector* director);
  // Binds the dialog's director; E_POINTER for null. A control that fills itself when bound overrides this and
  // calls the base.
  virtual HRESULT SetDirector(IModDefDirector* director);
  // The same, under the name the controls' own code knows.
  HRESULT InitDirectedCtrl(IModDefDirector* director) { return SetDirector(director); }

  // The director bound with SetDirector; else, with a COM director, this control's wrapper pointed at it; else
  // null (logged).
  IModDefDirector* GetDirector();

 protected:
  IModDefDirector* m_pIDirector = nullptr;
  ITreeModDefDirector* m_pITreeDirector = nullptr;

 private:
  std::unique_ptr<CModDefDirectorWrapper> m_pDirectorWrapper;
};
