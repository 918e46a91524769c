// What a language question's text promises, read the way a user reads it, so that a test can hold the text of
// the choice taken against what the engine then did (the call made, the language written) instead of against
// the text's own resource.
#pragma once
#include <string>

namespace compare_test {

struct LanguagePromise {
  enum Kind { None, WriteIntoDrive, KeepShowPropertiesIn } kind = None;
  std::u16string language;  // the language written, or the one the device properties are shown in
};

// "Write <language> into the drive ..." or "Keep the drive's language; show the device properties in
// <language>"; anything else promises nothing.
inline LanguagePromise PromiseOf(const std::u16string& text) {
  LanguagePromise promise;
  static const std::u16string kWrite = u"Write ";
  static const std::u16string kIntoDrive = u" into the drive";
  static const std::u16string kKeep = u"Keep the drive's language; show the device properties in ";
  if (text.rfind(kWrite, 0) == 0) {
    const size_t end = text.find(kIntoDrive, kWrite.size());
    if (end != std::u16string::npos) {
      promise.kind = LanguagePromise::WriteIntoDrive;
      promise.language = text.substr(kWrite.size(), end - kWrite.size());
    }
  } else if (text.rfind(kKeep, 0) == 0 && text.size() > kKeep.size()) {
    promise.kind = LanguagePromise::KeepShowPropertiesIn;
    promise.language = text.substr(kKeep.size());
  }
  return promise;
}

}  // namespace compare_test
