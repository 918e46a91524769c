// Port validation (with the question whether to move a device and the move itself), rating tables and device
// comparison. The modal compare reports come with the page work that uses them.
#include "core/Text.h"
#include "core/XmlTree.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// Answers port questions, adds, deletes and moves devices, looks up ratings and compares two
// instances, all as COM calls on the shared model. Single-text answers mostly leave through one
// helper that tests the output pointer, allocates the string on success and finishes the call.
// Where a user would be asked, a queued answer is taken instead: a failing code in it usually ends
// the call, and an empty queue means a fixed default. The move is split into a question and a
// separate step that carries it out. Compare reports gather their differences before any copying,
// so they show the state the user was asked about.
HRESULT FinishText(Call& call, HRESULT hr, const std::u16string& answer, BSTR* out) {
  if (out == nullptr) return call.Finish(E_POINTER);
  if (SUCCEEDED(hr)) *out = NewBstr(answer);
  return call.Finish(hr, {answer});
}

class ATL_NO_VTABLE CPortValidation
    : public CServerObject<CPortValidation, &CLSID_QXPortValidation, IQXPortValidation> {
  DDB_OBJECT("IQXPortValidation", u"QXPortValidation Class")

  STDMETHOD(GetLocationRestriction)(LONG si, BSTR key, LONG port, LONG one, BSTR* xml) override {
    DDB_CALL(si, key, port, one);
    std::u16string answer;
    // The model call and the text it fills are arguments of the same call. This works in any
    // evaluation order because FinishText takes answer by reference; by value, it could be copied
    // while still empty.
    return FinishText(call, call.model().LocationRestriction(si, port, &answer), answer, xml);
  }
  STDMETHOD(GetAvailablePortsForNewDevice)(LONG hostSi, BSTR key, BSTR deviceList, LONG one, BSTR* xml) override {
    DDB_CALL(hostSi, key, deviceList, one);
    std::u16string answer;
    return FinishText(call, call.model().AvailablePorts(hostSi, View(deviceList), &answer), answer, xml);
  }
  STDMETHOD(CanAddNewDevice)(LONG hostSi, BSTR key, LONG port, BSTR deviceList, LONG one, LONG* canAdd) override {
    DDB_CALL(hostSi, key, port, deviceList, one);
    if (canAdd == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    const HRESULT hr = call.model().CanAddDevice(hostSi, port, View(deviceList), &answer);
    // The caller must look at both results: the HRESULT tells whether the question could be
    // answered, and *canAdd carries the answer itself.
    if (SUCCEEDED(hr)) *canAdd = answer;
    return call.Finish(hr, {answer});
  }
  STDMETHOD(SetLCID)(LONG lcid) override {
    DDB_CALL(lcid);
    // The locale belongs to the model, not to this object or to one instance, so it is shared by
    // whatever uses the same model. The number is stored without a check.
    call.model().locale = lcid;
    return call.Finish(S_OK);
  }
  STDMETHOD(AddNewDevice)(LONG hostSi, BSTR key, LONG port, BSTR customDescription, BSTR deviceList, LONG option,
                          LONG one, LONG mode, BSTR* addedXml) override {
    DDB_CALL(hostSi, key, port, customDescription, deviceList, option, one, mode);
    constexpr LONG kModeListedDevice = 2;
    constexpr LONG kModeChooser = 0;
    // FinishText would catch a null pointer too, but only after AddDevice had changed the model,
    // so the test has to come before any work.
    if (addedXml == nullptr) return call.Finish(E_POINTER);
    if (mode != kModeListedDevice && mode != kModeChooser) return call.Finish(E_INVALIDARG);
    if (!View(customDescription).empty()) {
      // Only its form is checked: the custom devices it names have no databases of their own here.
      XmlElement description;
      std::string error;
      // The parsed tree is dropped after the check. An empty description is allowed and skips the
      // parser, while a malformed one stops the call before a queued answer is taken.
      if (!ParseXmlTree(Utf8(View(customDescription)), description, error, true)) return call.Finish(E_INVALIDARG);
    }
    // The caller's list and port are the choice in mode 2. In mode 0 both are replaced by the
    // queued answer, so the caller's values do not reach AddDevice.
    std::u16string chosenList(View(deviceList));
    LONG chosenPort = port;
    if (mode == kModeChooser) {
      // The chooser names the device and the port; cancelling it (the default) adds nothing.
      const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiNewDevice);
      // Cancelling is a success with an empty text, not an error, so a caller tells it from an
      // added device by the text.
      if (!answer || answer->text.empty()) return FinishText(call, S_OK, u"", addedXml);
      chosenList = answer->text;
      chosenPort = answer->value;
    }
    std::u16string added;
    // Both modes meet here, so a device from the chooser passes through the same model call as a
    // listed one.
    const HRESULT hr = call.model().AddDevice(hostSi, chosenPort, chosenList, &added);
    return FinishText(call, hr, added, addedXml);
  }
  STDMETHOD(DeleteDeviceFromPort)(LONG hostSi, BSTR key, LONG port, LONG hwnd, BSTR* xml) override {
    DDB_CALL(hostSi, key, port, hwnd);
    // The question belongs to calls with a window. With hwnd 0 the queue is not touched and the
    // device is deleted without asking.
    if (hwnd != 0) {
      const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiDeleteDevice);
      if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
      // A value of 0 means the user declined: the call succeeds with an empty text and the device
      // stays. With no queued answer the deletion goes ahead.
      if (answer && answer->value == 0) return FinishText(call, S_OK, u"", xml);
    }
    std::u16string description;
    return FinishText(call, call.model().DeletePortDevice(hostSi, port, &description), description, xml);
  }
  STDMETHOD(GetPortChangeDescription)(LONG hostSi, BSTR key, LONG hwnd, BSTR* xml) override {
    DDB_CALL(hostSi, key, hwnd);
    if (xml == nullptr) return call.Finish(E_POINTER);
    std::u16string answer;
    const HRESULT hr = call.model().PortChangeDescription(hostSi, &answer);
    if (FAILED(hr)) return call.Finish(hr);
    *xml = NewBstr(answer);
    return call.Finish(S_OK, {answer});
  }
  STDMETHOD(IsPortValidForHost)(LONG hostSi, LONG port, LONG* valid) override {
    DDB_CALL(hostSi, port);
    if (valid == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    const HRESULT hr = call.model().IsPortValidForHost(hostSi, port, &answer);
    // The validity is a separate output, so a port that does not fit is not necessarily a failed
    // call; *valid is set only when the model could answer.
    if (FAILED(hr)) return call.Finish(hr);
    *valid = answer;
    return call.Finish(S_OK, {answer});
  }
  // The chooser shows nothing: a list that does not parse is refused, else the queued choice answers.
  STDMETHOD(GetNewDevice_2)(BSTR deviceList, LONG hwnd, LONG reserved1, LONG reserved2, BSTR* resultXml) override {
    DDB_CALL(deviceList, hwnd, reserved1, reserved2);
    if (resultXml == nullptr) return call.Finish(E_POINTER);
    XmlElement list;
    std::string error;
    if (!ParseXmlTree(Utf8(View(deviceList)), list, error, true)) return call.Finish(E_INVALIDARG);
    // The answer is taken only after the list has parsed, so a refused list leaves the queued
    // choice for the next call.
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiSlotDevice);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    // With nothing queued the result is a successful empty text. The choice is returned as queued
    // and is not compared with the list.
    return FinishText(call, S_OK, answer ? answer->text : std::u16string(), resultXml);
  }
  STDMETHOD(VerifyWantToDisplace_2)(BSTR displacementXml, LONG hwnd, LONG one, LONG* agreed) override {
    DDB_CALL(displacementXml, hwnd, one);
    if (agreed == nullptr) return call.Finish(E_POINTER);
    XmlElement description;
    std::string error;
    if (!ParseXmlTree(Utf8(View(displacementXml)), description, error, true)) return call.Finish(E_INVALIDARG);
    // A queued answer supplies its own value, and an empty queue counts as agreement, 1. A failing
    // code in the answer ends the call with *agreed unwritten.
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiDisplace);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    *agreed = answer ? answer->value : 1;
    return call.Finish(S_OK, {*agreed});
  }
  // The question whether to move a device: accepted unless the queue answers otherwise; a text that is not XML
  // is refused.
  STDMETHOD(CheckPortMove)(BSTR placeXml, LONG hwnd, LONG* accepted) override {
    DDB_CALL(placeXml, hwnd);
    if (accepted == nullptr) return call.Finish(E_POINTER);
    XmlElement place;
    std::string error;
    if (!ParseXmlTree(Utf8(View(placeXml)), place, error, true)) return call.Finish(E_INVALIDARG);
    // Each question has its own queue key, so an answer meant for a displacement is not used up by
    // a move. Taking it after the parse keeps it queued when the text is refused.
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiPortMove);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    *accepted = answer ? answer->value : 1;
    return call.Finish(S_OK, {*accepted});
  }
  STDMETHOD(ApplyPortMove)(LONG si, BSTR placeXml) override {
    DDB_CALL(si, placeXml);
    // Nothing here asks the user or remembers an earlier CheckPortMove. A caller that wants
    // consent must ask first and call this only when the move was accepted.
    return call.Finish(call.model().ApplyPlaceMove(si, View(placeXml)));
  }
};

class ATL_NO_VTABLE CRatingTable : public CServerObject<CRatingTable, &CLSID_QXRatingTable, IQXRatingTable> {
  DDB_OBJECT("IQXRatingTable", u"QXRatingTable Class")

  STDMETHOD(GetRatingCodeList)(LONG si, BSTR* list) override {
    DDB_CALL(si);
    std::u16string answer;
    const HRESULT hr = call.model().RatingList(si, &answer);
    return FinishText(call, hr, answer, list);
  }

  STDMETHOD(GetSpecialOptionsListV2)(LONG si, LONG language, BSTR voltage, BSTR dutyModes, BSTR* list) override {
    DDB_CALL(si, language, voltage, dutyModes);
    std::u16string answer;
    // Only the instance and the voltage select the list; language and dutyModes do not influence
    // the answer.
    const HRESULT hr = call.model().SpecialOptions(si, View(voltage), &answer);
    return FinishText(call, hr, answer, list);
  }

  STDMETHOD(GetDutyModeNames)(LONG si, LONG language, BSTR* names, BSTR* variantNames) override {
    DDB_CALL(si, language);
    // Both pointers are tested before the model is asked, and both strings are allocated only
    // after it succeeds, so the caller gets the pair or nothing.
    if (names == nullptr || variantNames == nullptr) return call.Finish(E_POINTER);
    std::u16string duty, variants;
    const HRESULT hr = call.model().DutyModeNames(si, &duty, &variants);
    if (FAILED(hr)) return call.Finish(hr);
    *names = NewBstr(duty);
    *variantNames = NewBstr(variants);
    return call.Finish(S_OK, {duty, variants});
  }

  STDMETHOD(HasDutyModeVariants)(LONG si, LONG language, BSTR voltage, BSTR dutyModes, BSTR specialOption,
                                 LONG* hasVariants) override {
    DDB_CALL(si, language, voltage, dutyModes, specialOption);
    if (hasVariants == nullptr) return call.Finish(E_POINTER);
    LONG answer = 0;
    // The answer depends on voltage and special option; the language and duty mode arguments are
    // not passed to the model.
    const HRESULT hr = call.model().HasVariants(si, View(voltage), View(specialOption), &answer);
    if (SUCCEEDED(hr)) *hasVariants = answer;
    return call.Finish(hr, {answer});
  }

  STDMETHOD(GetRatingCodeFromSelections)(LONG si, LONG language, BSTR voltage, BSTR dutyModes, BSTR specialOption,
                                         LONG hasVariants, LONG selection, LONG* ratingCode,
                                         LONG* ratingOptions) override {
    DDB_CALL(si, language, voltage, dutyModes, specialOption, hasVariants, selection);
    if (ratingCode == nullptr || ratingOptions == nullptr) return call.Finish(E_POINTER);
    LONG code = 0, options = 0;
    // The selection is passed to the model, but the hasVariants argument is not. Code and options
    // are written together after success, so they belong to the same rating.
    const HRESULT hr = call.model().RatingFromSelections(si, View(voltage), View(specialOption), selection, &code,
                                                         &options);
    if (FAILED(hr)) return call.Finish(hr);
    *ratingCode = code;
    *ratingOptions = options;
    return call.Finish(S_OK, {code, options});
  }

  STDMETHOD(GetRatingTexts)(LONG si, LONG language, LONG ratingCode, LONG ratingOptions, BSTR* ratingText,
                            BSTR* catalogText, BSTR* descriptiveText) override {
    DDB_CALL(si, language, ratingCode, ratingOptions);
    if (ratingText == nullptr || catalogText == nullptr || descriptiveText == nullptr) return call.Finish(E_POINTER);
    std::u16string text, catalog, description;
    // The rating code alone picks the three texts; ratingOptions and language are not passed on.
    const HRESULT hr = call.model().RatingTexts(si, ratingCode, &text, &catalog, &description);
    if (FAILED(hr)) return call.Finish(hr);
    *ratingText = NewBstr(text);
    *catalogText = NewBstr(catalog);
    *descriptiveText = NewBstr(description);
    return call.Finish(S_OK, {text, catalog, description});
  }
};

class ATL_NO_VTABLE CDriveCompare : public CServerObject<CDriveCompare, &CLSID_QXDriveCompare, IQXDriveCompare> {
  DDB_OBJECT("IQXDriveCompare", u"QXDriveCompare Class")

  STDMETHOD(CompareDevices)(LONG siA, LONG siB, LONG one1, LONG one2, LONG hwnd, LONG options, LONG reserved,
                            LONG* differs) override {
    DDB_CALL(siA, siB, one1, one2, hwnd, options, reserved);
    if (differs == nullptr) return call.Finish(E_POINTER);
    // Starts at 1, the "differs" side, so a comparison that fails without setting the local does
    // not hand Finish a value that reads as equal. The caller's variable is still written only on
    // success.
    LONG answer = 1;
    const HRESULT hr = call.model().Compare(siA, siB, &answer);
    if (SUCCEEDED(hr)) *differs = answer;
    return call.Finish(hr, {answer});
  }
  // The report answers what a test scripted (1 by default) and may first copy the project's differing values
  // into the other instance; its logged outputs are the result, the values it showed and one per difference a
  // user reads in it, as the list form logs them.
  STDMETHOD(ShowCompareReport)(LONG projectSi, LONG otherSi, LONG one1, LONG one2, LONG hwnd, BSTR title1,
                               BSTR title2, BSTR caption, BSTR source, LONG options, LONG* result) override {
    DDB_CALL(projectSi, otherSi, one1, one2, hwnd, title1, title2, caption, source, options);
    if (result == nullptr) return call.Finish(E_POINTER);
    // Both instances must exist before anything is collected or a queued answer is taken, so a
    // call with a wrong number leaves the queue as it was.
    if (call.model().Find(projectSi) == nullptr || call.model().Find(otherSi) == nullptr)
      return call.Finish(E_INVALIDARG);
    // The differences are collected before the copy below, which would otherwise remove the very
    // values the report has to list.
    const std::string shown = ShownDifferences(call.model(), projectSi, otherSi);
    // Slot 0 is a placeholder for the result, which is not known until the answer has been taken;
    // it is filled in just before Finish. The shown text keeps slot 1, and the read differences
    // follow.
    std::vector<Arg> outputs{Arg(LONG{0}), Arg(shown.c_str())};
    AddReadDifferences(call.model(), projectSi, otherSi, outputs);
    const std::optional<test::UiAnswer> answer = Server::Instance().TakeUiAnswer(test::kUiCompareReport);
    if (answer && FAILED(answer->hr)) return call.Finish(answer->hr);
    if (answer && answer->text == u"copy") {
      // The copy runs from the project to the other instance, never back. If it fails, the call
      // ends with that code and *result is not written.
      if (HRESULT hr = call.model().CopyParameterDifferences(projectSi, otherSi); FAILED(hr)) return call.Finish(hr);
    }
    const LONG answered = answer ? answer->value : 1;
    *result = answered;
    outputs[0] = Arg(answered);
    return call.Finish(S_OK, outputs);
  }
  // Lists of ";%d" instance numbers, paired in order; nothing is answered. Its logged outputs: the values it
  // showed, then one per difference a user reads in it, "A/B<tab>name<tab>A's text<tab>B's text".
  STDMETHOD(ShowCompareReportList)(BSTR offlineList, BSTR onlineList, LONG firstOfflineSi, LONG one, LONG hwnd,
                                   BSTR title1, BSTR title2, BSTR moduleName, BSTR drivePath,
                                   LONG options) override {
    DDB_CALL(offlineList, onlineList, firstOfflineSi, one, hwnd, title1, title2, moduleName, drivePath, options);
    const std::vector<LONG> offline = InstanceList(offlineList);
    const std::vector<LONG> online = InstanceList(onlineList);
    std::string shown;
    // Slot 0 is reserved for the joined text of all pairs, which is complete only after the loop,
    // while the loop appends the single differences behind it.
    std::vector<Arg> outputs{""};
    // Pairs go by position and stop at the end of the shorter list: ";1;2;3" against ";5;6"
    // compares 1 with 5 and 2 with 6, and leaves 3 out.
    for (size_t i = 0; i < offline.size() && i < online.size(); ++i) {
      // A pair with an unknown instance is passed over, and the remaining pairs are still
      // reported.
      if (call.model().Find(offline[i]) == nullptr || call.model().Find(online[i]) == nullptr) continue;
      // The separator depends on the text so far and not on the index, so a skipped first pair
      // leaves no leading "; ".
      if (!shown.empty()) shown += "; ";
      shown += ShownDifferences(call.model(), offline[i], online[i]);
      AddReadDifferences(call.model(), offline[i], online[i], outputs);
    }
    outputs[0] = Arg(shown.c_str());
    return call.Finish(S_OK, outputs);
  }

 private:
  // One output per difference a user reads in a report of A against B: "A/B<tab>name<tab>A's text<tab>B's text".
  static void AddReadDifferences(const Model& model, LONG siA, LONG siB, std::vector<Arg>& outputs) {
    // The numbers are converted to UTF-16 before joining because the name and texts already are. A
    // pair without differences adds no output.
    for (const Model::ReportedDifference& difference : model.ReportedDifferences(siA, siB))
      outputs.push_back(Arg(Utf16(std::to_string(siA) + "/" + std::to_string(siB) + "\t") + difference.name +
                            u"\t" + difference.textA + u"\t" + difference.textB));
  }
  // "A/B:", the rating as " rating=A/B" when it differs, and each differing parameter as " number=valueA/valueB".
  static std::string ShownDifferences(const Model& model, LONG siA, LONG siB) {
    std::string text = std::to_string(siA) + "/" + std::to_string(siB) + ":";
    // The two rating strings exist only within this statement and are used only when the model
    // reports a difference. For instances 1 and 5 with equal ratings and parameter 41 at 10 and
    // 20, the line is "1/5: 41=10/20".
    if (std::u16string ratingA, ratingB; model.RatingDifference(siA, siB, &ratingA, &ratingB))
      text += " rating=" + Utf8(ratingA) + "/" + Utf8(ratingB);
    for (const Model::ParameterDifference& difference : model.ParameterDifferences(siA, siB))
      text += " " + std::to_string(difference.number) + "=" + std::to_string(difference.valueA) + "/" +
              std::to_string(difference.valueB);
    return text;
  }
  // The instance numbers of a ";%d..." list; pieces that are no number are skipped.
  static std::vector<LONG> InstanceList(BSTR list) {
    // The numbers are returned without their place in the text, so a skipped piece leaves no gap
    // and later numbers move up in the pairing.
    std::vector<LONG> numbers;
    const std::u16string text(View(list));
    size_t start = 0;
    while (start <= text.size()) {
      // Without another semicolon, find returns npos and min turns it into the end of the text, so
      // the last piece needs no closing separator.
      const size_t end = std::min(text.find(u';', start), text.size());
      LONG value = 0;
      // An empty piece, such as the one before the leading semicolon, is no number. Nine digits at
      // most keep the value within 999999999, so the multiplication below cannot overflow a LONG.
      bool digits = end > start && end - start <= 9;
      for (size_t i = start; digits && i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') digits = false;
        else value = value * 10 + (text[i] - u'0');
      }
      if (digits) numbers.push_back(value);
      // Steps past the separator. For ";12;34" start takes the values 0, 1, 4 and 7, giving 12 and
      // 34, and 7 lies beyond the size of 6 and ends the loop.
      start = end + 1;
    }
    return numbers;
  }
};

}  // namespace

// The three classes have internal linkage through the unnamed namespace, so these registrations
// must stay below their definitions in the same source.
DDB_REGISTER_OBJECT(CLSID_QXPortValidation, CPortValidation)
DDB_REGISTER_OBJECT(CLSID_QXRatingTable, CRatingTable)
DDB_REGISTER_OBJECT(CLSID_QXDriveCompare, CDriveCompare)

}  // namespace drivedb
