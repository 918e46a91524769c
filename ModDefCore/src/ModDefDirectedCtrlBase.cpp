/*
 * Gives a control one way to reach its director, whichever of two kinds it was handed. A director
 * set through SetDirector is returned as it is; a tree director set through InitDirectedCtrl is
 * reached through a CModDefDirectorWrapper made when GetDirector first needs it. One of the two
 * setters has to succeed before GetDirector can return anything but null.
 */
#include "ModDefCore/ModDefDirectedCtrlBase.h"

#include <new>

#include "kpl/kpllog.h"

namespace {
void Log(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"ModDefDirectedCtrlBase", function, line);
}
}  // namespace

// Takes over only the two director pointers; the copy makes a wrapper of its own when it needs
// one.
CModDefDirectedCtrlBase::CModDefDirectedCtrlBase(const CModDefDirectedCtrlBase& other)
    : m_pIDirector(other.m_pIDirector), m_pITreeDirector(other.m_pITreeDirector) {}

CModDefDirectedCtrlBase& CModDefDirectedCtrlBase::operator=(const CModDefDirectedCtrlBase& other) {
  if (this != &other) {
    m_pIDirector = other.m_pIDirector;
    m_pITreeDirector = other.m_pITreeDirector;
  }
  return *this;
}

CModDefDirectedCtrlBase::~CModDefDirectedCtrlBase() {
  m_pIDirector = nullptr;
  m_pITreeDirector = nullptr;
}

HRESULT CModDefDirectedCtrlBase::InitDirectedCtrl(ITreeModDefDirector* director) {
  if (director == nullptr) {
    Log(u"pIDirector is null pointer\n", u"CModDefDirectedCtrlBase::InitDirectedCtrl", __LINE__);
    return E_INVALIDARG;
  }
  m_pITreeDirector = director;
  return S_OK;
}

HRESULT CModDefDirectedCtrlBase::SetDirector(IModDefDirector* director) {
  if (director == nullptr) return E_POINTER;
  m_pIDirector = director;
  return S_OK;
}

IModDefDirector* CModDefDirectedCtrlBase::GetDirector() {
  constexpr const WCHAR* kFunction = u"CModDefDirectedCtrlBase::GetDirector";
  if (m_pIDirector != nullptr) return m_pIDirector;
  if (m_pITreeDirector == nullptr) {
    Log(u"Unable to return valid IModDefDirector pointer\n", kFunction, __LINE__);
    return nullptr;
  }
  if (m_pDirectorWrapper == nullptr) m_pDirectorWrapper.reset(new (std::nothrow) CModDefDirectorWrapper());
  if (m_pDirectorWrapper == nullptr) {
    Log(u"Unable to get valid CModDefDirectorWrapper instance\n", kFunction, __LINE__);
    return nullptr;
  }
  // Set on each call, so a wrapper made earlier follows a tree director replaced by a later
  // InitDirectedCtrl.
  m_pDirectorWrapper->SetTreeDirector(m_pITreeDirector);
  return m_pDirectorWrapper.get();
}
