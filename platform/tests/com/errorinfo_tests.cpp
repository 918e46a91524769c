/*
 * Checks how a COM error object is filled, stored for a thread and taken back, and how _com_error
 * wraps one. Objects come from MakeError, which writes through ICreateErrorInfo and returns the
 * same object's IErrorInfo side. SetErrorInfo puts such an object into the calling thread's slot,
 * and GetErrorInfo hands it out and leaves the slot empty. That slot outlives a single test, so
 * tests that fill it also empty it before they end.
 */
#include <thread>

#include "comtest.h"

namespace {

// A new error object with the given description and source.
CComPtr<IErrorInfo> MakeError(const char16_t* description, const char16_t* source = u"Kpl.Counter.1") {
  CComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  // LPOLESTR points to non-const characters, hence the casts. The setters' results are not checked
  // here; ObjectKeepsWhatWasSet reads all five values back.
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(source));
  create->SetGUID(KPL_UUIDOF(comtest::ICounter));
  create->SetHelpFile(const_cast<LPOLESTR>(u"kpl.chm"));
  create->SetHelpContext(42);
  // The query takes a reference of its own, so the object survives when `create` lets go on
  // return.
  CComQIPtr<IErrorInfo> info(create.p);
  return info;
}

// Borrows `info` and releases nothing. The CComBSTR frees the text it receives, so the result is a
// copy.
std::u16string Description(IErrorInfo* info) {
  CComBSTR text;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  return std::u16string(kpl::com::BstrView(text));
}

TEST(ErrorInfo, ObjectKeepsWhatWasSet) {
  CComPtr<IErrorInfo> info = MakeError(u"Save failed");
  ASSERT_NE(info.p, nullptr);
  EXPECT_EQ(Description(info), u"Save failed");
  CComBSTR source, helpFile;
  GUID guid = GUID_NULL;
  DWORD context = 0;
  EXPECT_EQ(info->GetSource(&source), S_OK);
  EXPECT_EQ(info->GetHelpFile(&helpFile), S_OK);
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_TRUE(source == u"Kpl.Counter.1");
  EXPECT_TRUE(helpFile == u"kpl.chm");
  EXPECT_TRUE(guid == KPL_UUIDOF(comtest::ICounter));
  EXPECT_EQ(context, 42u);
  CComQIPtr<ICreateErrorInfo> writable(info.p);
  EXPECT_NE(writable.p, nullptr) << "both interfaces on one object";

  CComPtr<ICreateErrorInfo> fresh;
  ASSERT_EQ(CreateErrorInfo(&fresh), S_OK);
  CComQIPtr<IErrorInfo> blank(fresh.p);
  CComBSTR unset(u"x");
  unset.Empty();
  EXPECT_EQ(blank->GetDescription(&unset), S_OK);
  EXPECT_EQ(unset.m_str, nullptr) << "never set: NULL";
}

TEST(ErrorInfo, GetHandsTheObjectOverAndEmptiesTheSlot) {
  // A bogus non-null start value: the null found below can then only have been written by
  // GetErrorInfo.
  IErrorInfo* taken = reinterpret_cast<IErrorInfo*>(0x1);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  EXPECT_EQ(taken, nullptr);

  ASSERT_EQ(SetErrorInfo(0, MakeError(u"first")), S_OK);
  ASSERT_EQ(SetErrorInfo(0, MakeError(u"second")), S_OK);  // replaces (and releases) the first
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(Description(taken), u"second");
  // GetErrorInfo passed its reference on to the caller, who has to drop it.
  taken->Release();
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE) << "taken once only";

  ASSERT_EQ(SetErrorInfo(0, MakeError(u"cleared")), S_OK);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  // The first argument is reserved and has to be 0.
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

// The main thread's object is stored before the worker starts and taken only after the join, so it
// is in place during everything the worker does.
TEST(ErrorInfo, TravelsOnlyOnItsThread) {
  ASSERT_EQ(SetErrorInfo(0, MakeError(u"main thread")), S_OK);
  // Starts as the wrong answer, so the check for S_FALSE also fails if the worker never stores its
  // result.
  HRESULT seenByWorker = S_OK;
  std::u16string workerOwn;
  std::thread worker([&] {
    IErrorInfo* info = nullptr;
    seenByWorker = GetErrorInfo(0, &info);
    if (info != nullptr) info->Release();
    SetErrorInfo(0, MakeError(u"worker thread"));
    info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK) {
      workerOwn = Description(info);
      info->Release();
    }
    SetErrorInfo(0, MakeError(u"left behind"));  // released when the thread ends
  });
  worker.join();
  EXPECT_EQ(seenByWorker, S_FALSE);
  EXPECT_EQ(workerOwn, u"worker thread");
  IErrorInfo* mine = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &mine), S_OK);
  EXPECT_EQ(Description(mine), u"main thread");
  mine->Release();
}

TEST(ComError, CarriesTheResultTheErrorObjectAndTheSystemText) {
  _com_error plain(E_FAIL);
  EXPECT_EQ(plain.Error(), E_FAIL);
  EXPECT_EQ(std::u16string(plain.ErrorMessage()), u"Unspecified error");
  EXPECT_EQ(plain.Description().length(), 0u);
  EXPECT_EQ(plain.ErrorInfo(), nullptr);
  EXPECT_EQ(std::u16string(_com_error(KPL_HR(0x80041234)).ErrorMessage()), u"Unknown error 0x80041234");

  // Detach gives up the smart pointer's reference and _com_error takes it over without adding
  // another.
  _com_error rich(DISP_E_TYPEMISMATCH, MakeError(u"bad type").Detach());
  _com_error copy = rich;
  EXPECT_TRUE(copy.Description() == u"bad type");
  EXPECT_TRUE(copy.Source() == u"Kpl.Counter.1");
  EXPECT_TRUE(copy.HelpFile() == u"kpl.chm");
  EXPECT_EQ(copy.HelpContext(), 42u);
  EXPECT_TRUE(copy.GUID() == KPL_UUIDOF(comtest::ICounter));
  // Assigning from an error without an object has to drop the one held so far, or the old
  // description would remain.
  copy = plain;
  EXPECT_EQ(copy.Error(), E_FAIL);
  EXPECT_EQ(copy.Description().length(), 0u);
}

TEST(ComError, IssueErrorExTakesTheThreadsErrorWhenTheInterfaceSupportsIt) {
  auto* counter = new comtest::Counter;
  CComPtr<comtest::ICounter> object;
  // Attach takes the pointer over without an AddRef; a plain assignment would add one.
  object.Attach(counter);
  SetErrorInfo(0, MakeError(u"from the counter"));
  try {
    _com_issue_errorex(E_ACCESSDENIED, object, KPL_UUIDOF(comtest::ICounter));
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    EXPECT_TRUE(e.Description() == u"from the counter");
  }
  SetErrorInfo(0, MakeError(u"not for this interface"));
  try {
    _com_issue_errorex(E_FAIL, object, IID_IDispatch);
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Description().length(), 0u);
  }
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_OK) << "an unsupported interface leaves the slot alone";
  if (left != nullptr) left->Release();
}

}  // namespace
