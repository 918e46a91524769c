// The rating table of a rating-coded device: voltages, duty modes, variants and special options.
#include <set>

#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {
namespace {

// The n-th entry of a ';'-terminated list, "" beyond its end.
std::u16string Entry(std::u16string_view list, LONG n) {
  // Each pass skips one entry. In "A;B;" entry 1 starts at index 2 and gives "B"; entry 2 starts
  // at the end of the text and gives "".
  size_t start = 0;
  for (LONG i = 0; i < n; ++i) {
    const size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) return {};
    start = end + 1;
  }
  const size_t end = list.find(u';', start);
  return std::u16string(list.substr(start, end == std::u16string_view::npos ? list.size() - start : end - start));
}

// Counts terminators, so "A;B;" has two entries and a tail without its ';' is not counted.
LONG EntryCount(std::u16string_view list) {
  LONG count = 0;
  for (char16_t c : list) count += c == u';' ? 1 : 0;
  return count;
}

}  // namespace

// Writes one record per distinct voltage, with the duties of the first rating that has it. The
// leading number counts the fields after it, the voltage and the duties: voltage "V" with duties
// "A;B;" gives "3;V;A;B;".
HRESULT Model::RatingList(LONG si, std::u16string* list) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  std::set<std::u16string> seen;
  list->clear();
  for (const RatingDef& rating : instance->Templ().ratings) {
    if (!seen.insert(rating.voltage).second) continue;
    *list += Number16(EntryCount(rating.duties) + 1) + u";" + rating.voltage + u";" + rating.duties;
  }
  return S_OK;
}

// Options come in table order without repeats, each ended by ';'. An unknown voltage gives an
// empty list and S_OK.
HRESULT Model::SpecialOptions(LONG si, std::u16string_view voltage, std::u16string* list) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  std::set<std::u16string> seen;
  list->clear();
  for (const RatingDef& rating : instance->Templ().ratings)
    if (rating.voltage == voltage && seen.insert(rating.option).second) *list += rating.option + u";";
  return S_OK;
}

HRESULT Model::DutyModeNames(LONG si, std::u16string* names, std::u16string* variants) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *names = instance->Templ().dutyNames;
  *variants = instance->Templ().variantNames;
  return S_OK;
}

// An unknown voltage or option is not an error and gives 0.
HRESULT Model::HasVariants(LONG si, std::u16string_view voltage, std::u16string_view option, LONG* has) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *has = 0;
  for (const RatingDef& rating : instance->Templ().ratings)
    if (rating.voltage == voltage && rating.option == option && rating.variant == 1) *has = 1;
  return S_OK;
}

// The selection packs two values as duty * 2 + variant, so 5 means duty 2, variant 1. The first
// matching rating wins, and without a match the outputs stay untouched.
HRESULT Model::RatingFromSelections(LONG si, std::u16string_view voltage, std::u16string_view option,
                                    LONG selection, LONG* code, LONG* options) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr || selection < 0) return E_INVALIDARG;
  for (const RatingDef& rating : instance->Templ().ratings) {
    if (rating.voltage == voltage && rating.option == option && rating.duty == selection / 2 &&
        rating.variant == selection % 2) {
      *code = rating.code;
      *options = rating.options;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

// The code is looked up in the template's whole table, so it need not be the device's current
// rating.
HRESULT Model::RatingTexts(LONG si, LONG code, std::u16string* text, std::u16string* catalog,
                           std::u16string* description) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const RatingDef* rating = instance->Templ().FindRating(code);
  if (rating == nullptr) return E_INVALIDARG;
  *text = rating->text;
  *catalog = rating->catalog;
  *description = rating->description;
  return S_OK;
}

// Starts from the rating code in the device's identity. The rating holds its duty as a zero-based
// index into dutyNames, and an index beyond that list gives an empty name.
HRESULT Model::ActiveSpecialOption(LONG si, std::u16string* voltage, std::u16string* duty,
                                   std::u16string* option) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  const RatingDef* rating = instance->Templ().FindRating(instance->identity.ratingCode);
  if (rating == nullptr) return E_INVALIDARG;
  *voltage = rating->voltage;
  *duty = Entry(instance->Templ().dutyNames, rating->duty);
  *option = rating->option;
  return S_OK;
}

}  // namespace drivedb
