// One list asked of the drive database manager and read: which call answers each list, the retry in language 0,
// the long operation bracket around each call, and what a failed call, an empty list and a refused list give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PVComponents/DriveDbListFetch.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"

namespace {

using drive_model::DriveDbList;
using drive_model::DriveDbListAnswer;
using drive_model::DriveDbListRequest;
using drive_model::ListRefusal;

// A bracket that tells how many of its brackets are open.
class WatchedBracket : public CLongCOMOperation {
 public:
  // Reads the nesting count inherited from CLongCOMOperation, so a test can sample it both while a
  // call is running and after the fetch has returned.
  int OpenBrackets() const { return m_nNesting; }
};

// Answers each list call with the text scripted for its language (none: an empty list) or a scripted failure,
// and records the calls, with the arguments that tell them apart and whether a bracket was open.
class ScriptedManager final : public IQXDriveDBManager {
 public:
  // One recorded list call. The language is kept apart from the other arguments because the retry
  // test compares only the sequence of languages, while the argument test compares only the rest.
  struct Call {
    std::string name;
    LONG nLanguage;
    std::vector<LONG> arguments;  // brand, family and what the call adds
    std::u16string hostKey;
    bool bInBracket;
  };

  // Refuses each interface asked for and clears the out pointer, as COM requires of a failed
  // QueryInterface.
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted here: the tests create the manager on the
  // stack, so its scope ends its life, not a Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Calls that answer no list fail with E_NOTIMPL and leave no entry in calls, so the call counts
  // in the tests are counts of list calls alone.
  STDMETHODIMP SetLocale(LONG) override { return E_NOTIMPL; }
  // The list calls take the language second, but it is passed to Answer on its own and the rest
  // keep their order. Brand 1, language 3, family 40, custom 0 is recorded as language 3 with {1,
  // 40, 0}.
  STDMETHODIMP GetRevisionList(LONG brand, LONG language, LONG family, LONG custom, BSTR* list) override {
    return Answer("GetRevisionList", language, {brand, family, custom}, list);
  }
  STDMETHODIMP GetRevisionListRating(LONG brand, LONG language, LONG family, LONG config, LONG custom,
                                     BSTR* list) override {
    return Answer("GetRevisionListRating", language, {brand, family, config, custom}, list);
  }
  STDMETHODIMP GetPeripheralRevisionList(LONG brand, LONG language, LONG family, LONG config, BSTR* list) override {
    return Answer("GetPeripheralRevisionList", language, {brand, family, config}, list);
  }
  STDMETHODIMP GetPeripheralRevisionListForHost(LONG brand, LONG language, LONG family, LONG config, BSTR hostKey,
                                                BSTR* list) override {
    const HRESULT hr = Answer("GetPeripheralRevisionListForHost", language, {brand, family, config}, list);
    // Must follow Answer, which appends the entry that back() refers to. The entry exists even
    // when a failure is scripted, because Answer records before it decides the result. The key is
    // stored as a string of its own, so it can still be compared after the call has ended.
    calls.back().hostKey = std::u16string(kpl::com::BstrView(hostKey));
    return hr;
  }
  STDMETHODIMP GetConfigCodeList(LONG brand, LONG language, LONG family, LONG custom, LONG major, LONG minor,
                                 BSTR* list) override {
    return Answer("GetConfigCodeList", language, {brand, family, custom, major, minor}, list);
  }
  STDMETHODIMP GetRatingCodeList(LONG brand, LONG language, LONG family, LONG config, LONG custom, LONG major,
                                 LONG minor, BSTR* list) override {
    return Answer("GetRatingCodeList", language, {brand, family, config, custom, major, minor}, list);
  }
  STDMETHODIMP DoesDBExist(LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP DoesDBExistV2(LONG, BSTR, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateDBFromDriveHWND(BSTR, BSTR, BSTR, BSTR, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SelectDeviceByBrand(LONG, BSTR*) override { return E_NOTIMPL; }

  std::map<LONG, std::u16string> texts;  // by language
  std::map<LONG, HRESULT> failures;      // by language
  // May stay null, in which case bInBracket is recorded as false for each call.
  const WatchedBracket* bracket = nullptr;
  std::vector<Call> calls;

 private:
  HRESULT Answer(const char* name, LONG language, std::vector<LONG> arguments, BSTR* list) {
    // Recorded before the failure check, so failed calls are counted too. The bracket is sampled
    // here, during the call, because its count is back at 0 by the time the fetch returns.
    calls.push_back({name, language, std::move(arguments), {}, bracket != nullptr && bracket->OpenBrackets() > 0});
    // A scripted failure wins over a scripted text for the same language and leaves *list
    // unwritten, so a caller may not read the list after a failed call.
    if (failures.count(language) != 0) return failures[language];
    // A language without a text still succeeds, with an empty string. That is what sets off the
    // retry in the tests that ask for one. The string is newly allocated for each call, and by
    // COM's rule for out parameters the caller frees it.
    const auto text = texts.find(language);
    *list = SysAllocString(text == texts.end() ? u"" : text->second.c_str());
    return S_OK;
  }
};

// Builds a request whose numbers all differ, so that two swapped arguments show up in the recorded
// call. The custom number, the retry flag and the bracket are not set here; tests that depend on
// the flag or the bracket set them themselves.
DriveDbListRequest Request(DriveDbList list) {
  DriveDbListRequest request;
  request.list = list;
  request.nBrand = 1;
  request.nLanguage = 3;
  request.nFamily = 40;
  request.nConfig = 7;
  request.nMajor = 5;
  request.nMinor = 2;
  request.hostDefinition = u"1-0-40-7-5.2";
  return request;
}

TEST(DriveDbListFetch, EachListIsAskedOfItsOwnCallWithItsArguments) {
  struct Case {
    DriveDbList list;
    const char* call;
    std::vector<LONG> arguments;
  };
  // The arguments are in the order ScriptedManager records them, without the language. The 0 is
  // the custom number, which Request leaves alone: for the rating codes, {1, 40, 7, 0, 5, 2} is
  // brand, family, configuration, custom, major and minor.
  const Case cases[] = {
      {DriveDbList::kRevisions, "GetRevisionList", {1, 40, 0}},
      {DriveDbList::kRatingRevisions, "GetRevisionListRating", {1, 40, 7, 0}},
      {DriveDbList::kPeripheralRevisions, "GetPeripheralRevisionList", {1, 40, 7}},
      {DriveDbList::kPeripheralRevisionsForHost, "GetPeripheralRevisionListForHost", {1, 40, 7}},
      {DriveDbList::kConfigCodes, "GetConfigCodeList", {1, 40, 0, 5, 2}},
      {DriveDbList::kRatingCodes, "GetRatingCodeList", {1, 40, 7, 0, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScriptedManager manager;
    // Only language 3 has a text. A fetch in another language would give an empty list and fail
    // the text check below.
    manager.texts[3] = u"1;2.1;";
    const DriveDbListAnswer answer = drive_model::FetchDriveDbList(&manager, Request(c.list));
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.text, u"1;2.1;");
    EXPECT_STREQ(drive_model::DriveDbListCallName(c.list), c.call);
    ASSERT_EQ(manager.calls.size(), 1u);
    EXPECT_EQ(manager.calls[0].name, c.call);
    EXPECT_EQ(manager.calls[0].nLanguage, 3);
    EXPECT_EQ(manager.calls[0].arguments, c.arguments);
    // The request carries a host definition in each case, but only the call for a host may receive
    // it. The other calls have no such parameter, and their recorded key stays empty.
    EXPECT_EQ(manager.calls[0].hostKey,
              c.list == DriveDbList::kPeripheralRevisionsForHost ? u"1-0-40-7-5.2" : u"");
  }
}

TEST(DriveDbListFetch, AnEmptyListIsAskedAgainInEnglishOnlyWhenTheCallerSaysSo) {
  struct Case {
    const char* name;
    bool bEnglishWhenEmpty;
    LONG nLanguage;
    std::u16string ownText;
    std::vector<LONG> languagesAsked;
    std::u16string text;
    bool bAskedInEnglish;
  };
  // The last row asks in language 0 from the start, so its first answer is already the English
  // text. One call is made, and bAskedInEnglish stays false because it marks the retry, not the
  // language of the answer.
  const Case cases[] = {
      {"own list", true, 3, u"1;A;", {3}, u"1;A;", false},
      {"empty, retried", true, 3, u"", {3, 0}, u"9;English;", true},
      {"empty, no retry asked", false, 3, u"", {3}, u"", false},
      {"English already", true, 0, u"", {0}, u"9;English;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedManager manager;
    // An empty ownText is left out of the script; the manager answers a missing text with an empty
    // list.
    if (!c.ownText.empty()) manager.texts[c.nLanguage] = c.ownText;
    // Set in each case, so a retry that should not happen would change the text as well as the
    // list of languages.
    manager.texts[0] = u"9;English;";
    DriveDbListRequest request = Request(DriveDbList::kConfigCodes);
    request.nLanguage = c.nLanguage;
    request.bEnglishWhenEmpty = c.bEnglishWhenEmpty;
    const DriveDbListAnswer answer = drive_model::FetchDriveDbList(&manager, request);
    std::vector<LONG> asked;
    for (const ScriptedManager::Call& call : manager.calls) asked.push_back(call.nLanguage);
    EXPECT_EQ(asked, c.languagesAsked);
    EXPECT_EQ(answer.text, c.text);
    EXPECT_EQ(answer.bAskedInEnglish, c.bAskedInEnglish);
  }
}

TEST(DriveDbListFetch, EveryCallRunsInsideTheBracketWhenOneIsGiven) {
  for (const bool bracketed : {false, true}) {
    SCOPED_TRACE(bracketed ? "bracketed" : "not bracketed");
    WatchedBracket bracket;
    ScriptedManager manager;
    // The manager watches the bracket in both passes, but the request carries it only in the
    // bracketed one. The other pass thus shows that the count stays 0 when the fetch is given no
    // bracket.
    manager.bracket = &bracket;
    DriveDbListRequest request = Request(DriveDbList::kRevisions);
    request.bEnglishWhenEmpty = true;
    request.pBracket = bracketed ? &bracket : nullptr;
    drive_model::FetchDriveDbList(&manager, request);
    // No text is scripted, so language 3 and then language 0 both answer with an empty list. The
    // ASSERT keeps the loop below from passing on too few calls.
    ASSERT_EQ(manager.calls.size(), 2u);  // the empty list and its retry
    for (const ScriptedManager::Call& call : manager.calls) EXPECT_EQ(call.bInBracket, bracketed);
    EXPECT_EQ(bracket.OpenBrackets(), 0);  // closed again after each call
  }
}

TEST(DriveDbListFetch, FailuresAreTheCallsOwnAndNoManagerIsAPointerFailure) {
  ScriptedManager manager;
  manager.failures[3] = E_ACCESSDENIED;
  EXPECT_EQ(drive_model::FetchDriveDbList(&manager, Request(DriveDbList::kRevisions)).hr, E_ACCESSDENIED);

  // The retry's failure is the answer, though the first call succeeded.
  ScriptedManager english;
  // Language 3 has no text and succeeds with an empty list, which leads to the retry in language
  // 0, and that one fails.
  english.failures[0] = E_OUTOFMEMORY;
  DriveDbListRequest request = Request(DriveDbList::kRatingCodes);
  request.bEnglishWhenEmpty = true;
  const DriveDbListAnswer retried = drive_model::FetchDriveDbList(&english, request);
  EXPECT_EQ(retried.hr, E_OUTOFMEMORY);
  EXPECT_TRUE(retried.bAskedInEnglish);

  // The request still asks for a retry, yet a null manager is answered with E_POINTER.
  EXPECT_EQ(drive_model::FetchDriveDbList(nullptr, request).hr, E_POINTER);
}

// The answers the fetch-and-read steps give for list texts of every kind: read, refused whole, or the call's
// failure, never a part of a refused list.
TEST(DriveDbListFetch, ListTextsAreReadOrRefusedWhole) {
  struct Case {
    const char* name;
    std::u16string text;
    // The return value expected from both readers; a refused list gives false although the call
    // itself succeeded.
    bool bRead;
    ListRefusal::Kind refusal;
    size_t revisions;  // read as a revision list
    size_t codes;      // read as a configuration code list
  };
  // Appends six characters at a time until the limit is passed. With a limit of 2048, 341 copies
  // make 2046 and one more makes 2052. Each field is short and closed, so only the total length
  // can cause the refusal.
  const std::u16string overLong = [] {
    std::u16string text;
    while (text.size() <= static_cast<size_t>(drive_model::kMaxListLength)) text += u"1;2.1;";
    return text;
  }();
  // Each text is read in both layouts, and the counts can differ. In "1;2.1;2;3." the last field
  // is not closed: the second revision is dropped, leaving 1, while code 2 counts without its
  // description, giving 2.
  const Case cases[] = {
      {"well formed", u"1;2.1;2;3.4;", true, ListRefusal::kNone, 2, 2},
      {"empty", u"", true, ListRefusal::kNone, 0, 0},
      {"truncated", u"1;2.1;2;3.", true, ListRefusal::kNone, 1, 2},  // the cut field is no entry; a code needs no text
      {"malformed numbers", u"x;y.z;", true, ListRefusal::kNone, 1, 1},
      {"no separator at all", u"12345", true, ListRefusal::kNone, 0, 0},
      {"over-long field", u"1;" + std::u16string(40, u'9') + u";", false, ListRefusal::kFieldTooLong, 0, 0},
      {"over-long list", overLong, false, ListRefusal::kListTooLong, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedManager manager;
    manager.texts[3] = c.text;
    std::vector<drive_model::ListedRevisionEntry> revisions;
    DriveDbListAnswer answer;
    EXPECT_EQ(drive_model::FetchRevisionEntries(&manager, Request(DriveDbList::kRevisions), revisions, answer),
              c.bRead);
    // Holds for refused lists too: hr tells only how the call went, and a refusal is reported in
    // answer.refusal. A caller has to look at both, or at the return value.
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.refusal.kind, c.refusal);
    EXPECT_EQ(revisions.size(), c.revisions);
    std::vector<drive_model::ListedConfigCode> codes;
    // The same answer object is handed in again, now filled by the first fetch.
    EXPECT_EQ(drive_model::FetchConfigCodeEntries(&manager, Request(DriveDbList::kConfigCodes), codes, answer),
              c.bRead);
    EXPECT_EQ(codes.size(), c.codes);
  }

  ScriptedManager failing;
  failing.failures[3] = E_FAIL;
  // Starts with an entry so that the last check proves the fetch empties the output on failure
  // instead of leaving old ratings in it.
  std::vector<int> ratings{4};
  DriveDbListAnswer answer;
  EXPECT_FALSE(drive_model::FetchRatingCodes(&failing, Request(DriveDbList::kRatingCodes), ratings, answer));
  EXPECT_EQ(answer.hr, E_FAIL);
  // No text was read, so there is no refusal. This is how a caller tells a failed call from a list
  // that was refused.
  EXPECT_EQ(answer.refusal.kind, ListRefusal::kNone);
  EXPECT_TRUE(ratings.empty());
}

}  // namespace
