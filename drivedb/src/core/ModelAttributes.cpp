// Identity answers: device attributes, flags, texts, the definition key and the active rating.
#include <algorithm>

#include "core/IdentityKey.h"
#include "core/Model.h"
#include "core/Text.h"

namespace drivedb {
namespace {

// The port of the drive's connected communication module.
constexpr LONG kAttrCommModulePort = 202;

// Packing in RevisionWord and unpacking in IdentityOfKey both ask this one test, so a kind added
// here changes both directions together; if they differed, a key would read back with another
// revision.
bool KindUsesByteRevision(LONG kind) { return kind == 0 || kind == 5 || kind == 6; }

// Byte kinds hold major in the low byte and minor in the high byte, so 2.3 becomes 2 + 3 * 256 =
// 770. Other kinds hold it in decimal, 2 * 100 + 3 = 203, which splits back correctly only while
// minor is below 100.
WORD RevisionWord(LONG kind, LONG major, LONG minor) {
  if (KindUsesByteRevision(kind)) return static_cast<WORD>((major & 0xFF) | ((minor & 0xFF) << 8));
  return static_cast<WORD>(major * 100 + minor);
}

std::u16string LanguageName(LONG language) {
  switch (language) {
    case 0: return u"English";
    case 1: return u"French";
    case 2: return u"Spanish";
    case 3: return u"Italian";
    case 4: return u"German";
    case 5: return u"Japanese";
    case 6: return u"Portuguese";
    case 7: return u"Chinese";
    case 10: return u"Korean";
    default: return u"Language " + Number16(language);
  }
}

// Expands %c (config text), %M (major), %m (minor) and %03m (minor in three digits) of a template text.
std::u16string Expand(std::u16string_view pattern, const SchemaInstance& instance) {
  const Template& templ = instance.Templ();
  auto config = templ.configTexts.find(instance.identity.config);
  // A configuration the template has no text for is shown by its number.
  const std::u16string configText =
      config != templ.configTexts.end() ? config->second : Number16(instance.identity.config);
  std::u16string minor3 = Number16(instance.identity.minor);
  while (minor3.size() < 3) minor3.insert(0, 1, u'0');
  std::u16string out;
  // One pass over the pattern: inserted text goes to out and is not scanned again, so a percent
  // sign inside a configuration text stays as it is.
  for (size_t i = 0; i < pattern.size(); ++i) {
    const std::u16string_view rest = pattern.substr(i);
    if (rest.starts_with(u"%c")) {
      // The loop's own ++i steps over one character, so each branch adds the length of its
      // placeholder less one: 1 for the two-character ones, 3 for %03m.
      out += configText, ++i;
    } else if (rest.starts_with(u"%M")) {
      out += Number16(instance.identity.major), ++i;
    } else if (rest.starts_with(u"%03m")) {
      out += minor3, i += 3;
    } else if (rest.starts_with(u"%m")) {
      out += Number16(instance.identity.minor), ++i;
    } else {
      // A percent sign that starts none of the four placeholders is copied like any other
      // character.
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::optional<Identity> Model::IdentityOfKey(std::u16string_view key) {
  const std::optional<IdentityKey> record = ReadIdentityKey(key);
  if (!record) return std::nullopt;
  Identity identity;
  identity.brand = record->brand;
  identity.language = record->language;
  identity.family = record->family;
  identity.config = record->config;
  identity.customCode = record->customCode;
  // The product kind stored in the key decides how its revision word splits: 770 gives 2.3 for a
  // byte kind, 203 gives 2.3 for the others.
  if (KindUsesByteRevision(record->productKind)) {
    identity.major = record->revision & 0xFF;
    identity.minor = record->revision >> 8;
  } else {
    identity.major = record->revision / 100;
    identity.minor = record->revision % 100;
  }
  // Only format 2 fills in the rating; for other formats both fields stay as Identity initialises
  // them.
  if (record->format == 2) {
    identity.ratingCode = static_cast<LONG>(record->ratingCode);
    identity.ratingOptions = static_cast<LONG>(record->ratingOptions);
  }
  return identity;
}

HRESULT Model::Definition(LONG si, std::u16string* key) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  return KeyOf(*instance, key);
}

// Builds a temporary instance that is never added to the model, just so that KeyOf can do the
// encoding. The entry's template pointer must be set, as it is dereferenced unchecked.
HRESULT Model::DefaultKey(const DatabaseEntry& entry, std::u16string* key) {
  SchemaInstance instance;
  instance.database = &entry;
  // The values are matched to Identity's fields by position, so reordering that struct breaks this
  // line. The first listed rating is the default, or 0 when the entry lists none.
  instance.identity = Identity{entry.brand, entry.language, entry.family, entry.config, entry.customCode,
                               entry.major, entry.minor, entry.ratings.empty() ? 0 : entry.ratings.front(), 0};
  if (const RatingDef* rating = entry.templ->FindRating(instance.identity.ratingCode); rating != nullptr)
    instance.identity.ratingOptions = rating->options;
  return KeyOf(instance, key);
}

// An instance that came from a key starts from that key's own record, so fields Identity doesn't
// carry survive; only language, revision and, in format 2, the rating are replaced. Any other
// instance, or one whose source key can't be read, gets a new format 2 record.
HRESULT Model::KeyOf(const SchemaInstance& instance, std::u16string* key) {
  const Identity& id = instance.identity;
  std::optional<IdentityKey> record;
  if (instance.origin == Origin::Key) record = ReadIdentityKey(instance.sourceKey);
  if (!record) {
    record.emplace();
    record->format = 2;
    record->productKind = static_cast<uint16_t>(instance.Templ().keyKind);
    record->family = static_cast<uint16_t>(id.family);
    record->config = static_cast<uint16_t>(id.config);
    record->brand = static_cast<uint16_t>(id.brand);
    record->customCode = static_cast<uint16_t>(id.customCode);
    record->furtherCodes = {0, 0xFFFF, 0};
    record->count = 1;
    record->list1[0] = 1;
  }
  record->language = static_cast<uint16_t>(id.language);
  // Uses the record's product kind, not the template's, because IdentityOfKey will unpack the word
  // by the kind found in the key.
  record->revision = RevisionWord(record->productKind, id.major, id.minor);
  if (record->format == 2) {
    record->ratingCode = static_cast<uint32_t>(id.ratingCode);
    record->ratingOptions = static_cast<uint32_t>(id.ratingOptions);
  }
  // The caller's string is assigned only after encoding succeeds, so E_FAIL leaves it untouched.
  const std::optional<std::u16string> text = WriteIdentityKey(*record);
  if (!text) return E_FAIL;
  *key = *text;
  return S_OK;
}

// Answers are tried in order: the device, the instance's identity and state, then the template's
// table. A template entry under a number handled in the switch is therefore not reached.
HRESULT Model::Attribute(LONG si, LONG id, LONG* value) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  // A filled optional ends the call even when it holds a failure code; only an empty one lets the
  // stored data answer.
  if (std::optional<HRESULT> online = DeviceAttribute(*instance, id, value)) return *online;
  const Identity& identity = instance->identity;
  switch (id) {
    case 1: *value = identity.family; return S_OK;
    case 2: *value = identity.language; return S_OK;
    case 3: *value = identity.config; return S_OK;
    case 4: *value = identity.brand; return S_OK;
    // Revision 2.3 reads as 2003.
    case 10: *value = identity.major * 1000 + identity.minor; return S_OK;
    case 11: *value = identity.major; return S_OK;
    case 12: *value = identity.minor; return S_OK;
    // An instance with a parent reports its port there; without one, a peripheral gives -1 and a
    // host 0.
    case 14: *value = instance->parent > 0 ? instance->port : (instance->IsPeripheral() ? -1 : 0); return S_OK;
    case 101: *value = instance->shared; return S_OK;
    case 506: *value = instance->Templ().DataChannels(); return S_OK;
    case 507: *value = identity.ratingCode; return S_OK;
    case 508: *value = identity.ratingOptions; return S_OK;
    default: break;
  }
  const auto& attributes = instance->Templ().attributes;
  auto it = attributes.find(id);
  // A drive that names no communication module port is reached through its own port 0 (the drive with an
  // embedded controller has no module): every host answers the port, so that its tree can come online.
  if (it == attributes.end() && id == kAttrCommModulePort && !instance->IsPeripheral()) {
    *value = 0;
    return S_OK;
  }
  if (it == attributes.end()) return E_INVALIDARG;
  *value = it->second;
  return S_OK;
}

// Unlike Attribute, a flag the template doesn't list is no error: it reads as 0 with S_OK. Any
// nonzero entry reads as 1.
HRESULT Model::Flag(LONG si, LONG id, LONG* value) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  if (std::optional<HRESULT> online = DeviceFlag(*instance, id, value)) return *online;
  const auto& flags = instance->Templ().flags;
  auto it = flags.find(id);
  *value = it != flags.end() && it->second != 0 ? 1 : 0;
  return S_OK;
}

HRESULT Model::HasDiagrams(LONG hostSi, LONG port, LONG* has) const {
  const SchemaInstance* host = Find(hostSi);
  // The range check also guards the index into ports below; port 0 means the host itself and isn't
  // looked up there.
  if (host == nullptr || port < 0 || port > 14) return E_INVALIDARG;
  const SchemaInstance* device = port == 0 ? host : Find(host->ports[static_cast<size_t>(port)]);
  *has = device != nullptr && device->Templ().diagrams ? 1 : 0;
  return S_OK;
}

HRESULT Model::Wizards(LONG si, std::vector<WizardDef>* wizards) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  *wizards = instance->Templ().wizards;
  return S_OK;
}

// The order of the steps decides which text wins: device, text written by SetText, computed
// language and rating texts, template text, then the built-in fallbacks.
HRESULT Model::Text(LONG si, LONG id, std::u16string* text) const {
  const SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  if (std::optional<HRESULT> online = DeviceText(*instance, id, text)) return *online;
  const Template& templ = instance->Templ();
  // Written texts are returned as they stand, without Expand, so a %c typed by a user is not
  // replaced.
  auto written = instance->texts.find(id);
  if (written != instance->texts.end()) {
    *text = written->second;
    return S_OK;
  }
  if (id == 24) {
    *text = LanguageName(instance->identity.language);
    return S_OK;
  }
  // The numbers don't follow the order of the parts: 31, 37, 33 and 36 are parts 1, 2, 3 and 4.
  if (id == 31 || id == 33 || id == 36 || id == 37) {
    const RatingDef* rating = templ.FindRating(instance->identity.ratingCode);
    if (rating == nullptr) return E_INVALIDARG;
    *text = id == 31   ? rating->ratingPart1
            : id == 33 ? rating->ratingPart3
            : id == 36 ? rating->ratingPart4
                       : rating->ratingPart2;
    return S_OK;
  }
  auto it = templ.texts.find(id);
  if (it != templ.texts.end()) {
    *text = Expand(it->second, *instance);
    return S_OK;
  }
  // Text 14, the one SetText accepts, reads as empty with success while nothing has been set.
  if (id == 14) {
    text->clear();
    return S_OK;
  }
  if (id == 15 || id == 3) {
    *text = templ.name;
    return S_OK;
  }
  // Every device has a revision and a configuration; a template without texts of its own shows the revision as
  // major.minor and the configuration by its name.
  if (id == 6) {
    *text = Expand(u"%M.%03m", *instance);
    return S_OK;
  }
  if (id == 4) {
    *text = Expand(u"%c", *instance);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT Model::SetText(LONG si, LONG id, std::u16string_view text) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr || id != 14) return E_INVALIDARG;
  std::u16string current;
  // Asks through Text rather than the stored map, so that a device's answer or a template text
  // counts for the limit too.
  Text(si, 14, &current);
  // The limit is the length of the text held, 16 while it is empty.
  const size_t limit = current.empty() ? 16 : current.size();
  // With "Pump" held, "Conveyor" is cut to "Conv"; the call still succeeds.
  const std::u16string kept(text.substr(0, limit));
  // The device is written first, so a failed write leaves the stored text unchanged.
  if (HRESULT hr = WriteTextToDevice(*instance, 14, kept); FAILED(hr)) return hr;
  instance->texts[14] = kept;
  return S_OK;
}

// Changes only the identity held in memory; texts 31, 33, 36 and 37, attributes 507 and 508 and
// the key from Definition are worked out from it on later calls.
HRESULT Model::SetActiveRating(LONG si, LONG ratingCode, LONG mask, LONG ratingOptions) {
  SchemaInstance* instance = Find(si);
  if (instance == nullptr) return E_INVALIDARG;
  // The code is checked against the database entry, not the template's rating definitions, so an
  // accepted code may still have no rating texts.
  const auto& ratings = instance->database->ratings;
  if (std::find(ratings.begin(), ratings.end(), ratingCode) == ratings.end()) return E_INVALIDARG;
  instance->identity.ratingCode = ratingCode;
  // The mask is all or nothing: the options are taken only for exactly 255, and any other mask
  // stores 0.
  instance->identity.ratingOptions = mask == 255 ? ratingOptions : 0;
  return S_OK;
}

}  // namespace drivedb
