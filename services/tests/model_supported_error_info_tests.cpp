// The error information an object reports for an interface: the one query behind the save-failed warning.
#include <gtest/gtest.h>

#include "kpl/atl.h"
#include "model/SupportedErrorInfo.h"

namespace {

// An object that answers ISupportErrorInfo (or not) with a scripted verdict.
class ErrorReportingObject : public ISupportErrorInfo {
 public:
  ErrorReportingObject(bool answersSupport, HRESULT verdict) : m_answersSupport(answersSupport), m_verdict(verdict) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    // With answersSupport false the query for ISupportErrorInfo fails with E_NOINTERFACE, which is
    // the table's last row.
    if (iid == IID_IUnknown || (m_answersSupport && iid == IID_ISupportErrorInfo)) {
      *object = static_cast<ISupportErrorInfo*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is deleted, because the test keeps the object on the stack
  // and its scope ends its life.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return m_verdict; }

 private:
  bool m_answersSupport;
  HRESULT m_verdict;
};

// The description is written through ICreateErrorInfo, then the same object is queried for
// IErrorInfo and set as the calling thread's error. A failed ASSERT leaves only this helper, not
// the test that called it.
void LeaveError(const char16_t* description) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  CComQIPtr<IErrorInfo> info(create.p);
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
}

TEST(SupportedErrorInfo, AnswersTheThreadsErrorOnlyWhenTheObjectReportsOneForTheInterface) {
  const struct {
    const char* what;
    bool answersSupport;
    HRESULT verdict;
    bool errorLeft;
    HRESULT result;
  } cases[] = {
      {"supported with an error", true, S_OK, true, S_OK},
      {"supported without an error", true, S_OK, false, E_FAIL},
      {"not for this interface", true, S_FALSE, true, E_NOINTERFACE},
      {"the question fails", true, E_UNEXPECTED, true, E_UNEXPECTED},
      {"no ISupportErrorInfo", false, S_OK, true, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // The error belongs to the thread and would outlast a case; the row without an error relies on
    // this reset.
    SetErrorInfo(0, nullptr);
    if (c.errorLeft) LeaveError(u"Disk full");
    ErrorReportingObject object(c.answersSupport, c.verdict);
    // Starting from a non-null pointer makes the null check in the failing rows meaningful: it
    // passes only if the call itself cleared the output.
    IErrorInfo* info = reinterpret_cast<IErrorInfo*>(&object);  // cleared first, whatever it held
    EXPECT_EQ(GetSupportedErrorInfo(&object, IID_IUnknown, &info), c.result) << c.what;
    if (c.result == S_OK) {
      ASSERT_NE(info, nullptr);
      CComBSTR description;
      EXPECT_EQ(info->GetDescription(&description), S_OK);
      EXPECT_TRUE(description == u"Disk full");
      // The raw pointer holds a reference that the caller owns, so it is released by hand.
      info->Release();
    } else {
      EXPECT_EQ(info, nullptr) << c.what;
    }
  }
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetSupportedErrorInfo(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

}  // namespace
