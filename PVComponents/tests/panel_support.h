// The fixture of the panel base tests: panels made inside the test executable from the templates of a bundle
// given to it (201: extended with a font, 202: extended without, 203: standard with "Tahoma" 10 pt, 204: a
// standard pop-up without a font), a host window, and the host's properties session as their parent, with the
// host's call log and fault table cleared and the test's thread as the host's user-interface thread.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PVComponents/PVPanelEnum.h"
#include "PVComponents/PropPageRegistration.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "panels/PropertiesSession.h"
#include "panels/testing/CountingModule.h"

namespace paneltest {

// A concrete panel; it counts PreInitialActivate calls (made by the panel itself while its window is created).
class CTestPanel : public CPVPanel {
 public:
  explicit CTestPanel(UINT templateId) : CPVPanel(templateId) {}
  ~CTestPanel() override = default;
  STDMETHODIMP PreInitialActivate() override {
    ++preInitialActivations;
    return CPVPanel::PreInitialActivate();
  }
  int preInitialActivations = 0;
};

// A page on template 201 whose FillToolTips counts its calls and adds one tool.
class CTestPage : public CPVPanelEnum {
 public:
  CTestPage() : CPVPanelEnum(201) {}
  void FillToolTips() override {
    ++fills;
    toolResult = AddToolTip(GetDlgItem(2001), u"Edit tip", 5);
  }
  CToolTipCtrl* Tips() const { return m_pToolTip.get(); }
  int fills = 0;
  int toolResult = 0;
};

// Holds one reference to a panel made with new.
template <class T>
class Held {
 public:
  template <class... Args>
  explicit Held(Args... args) : p_(new T(args...)) {
    static_cast<IPVChild*>(p_)->AddRef();
  }
  ~Held() { reset(); }
  // Gives the reference back early.
  void reset() {
    if (p_ != nullptr) static_cast<IPVChild*>(p_)->Release();
    p_ = nullptr;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_;
};

using FakeModule = host::panels::testing::CountingModule;

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    // Classes registered on the machine (a host's file finder) must not answer in place of the test's own.
    kpl::test::useInMemoryRegistry();
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), KPL_PANEL_BUNDLE));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    kpl::test::clearKplLog();
    kpl::test::driver().clear();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    host_ = CreateWindowExW(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
    session_ = host::panels::CPropertiesSession::Create("Drive1", &module_, host_, 1033);
  }
  void TearDown() override {
    session_->Release();
    if (IsWindow(host_)) DestroyWindow(host_);
    kpl::test::removeCommonControls();
    kpl::test::faults().clear();
    kpl::test::driver().clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CoUninitialize();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    kpl::test::useInMemoryRegistry();
    // Every panel of the test has gone, and with it its module lock.
    EXPECT_EQ(CPVPropPageRegistration::CanUnloadNow(), S_OK);
  }

  IPVParent* Parent() const { return static_cast<IPVParent*>(session_); }
  // The next call of the session's iface.method fails with `hr`.
  static void FailNext(const char* iface, const char* method, HRESULT hr) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.object = "session Drive1";
    rule.hr = hr;
    host::Runtime().faults.Add(rule);
  }

  // "function: message" of the log entries of a source, oldest first.
  static std::vector<std::string> Logged(const char16_t* source) {
    std::vector<std::string> out;
    for (const kpl::test::KplLogEntry& e : kpl::test::kplLogEntries())
      if (e.sourceFile == source) out.push_back(kpl::Utf8FromUtf16(e.function + u": " + e.message));
    return out;
  }
  // The texts of the journal entries of a category.
  static std::vector<std::u16string> Journaled(const std::string& category) {
    std::vector<std::u16string> out;
    for (const kpl::test::JournalEntry& e : kpl::test::journal())
      if (e.category == category) out.push_back(e.text);
    return out;
  }

  kpl::test::ScopedFileRoot root_;
  HWND host_ = nullptr;
  FakeModule module_;
  host::panels::CPropertiesSession* session_ = nullptr;
};

}  // namespace paneltest
