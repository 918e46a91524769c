// A CString's text in UTF-8, for comparing with the tests' expected texts.
#pragma once

#include <string>
#include <string_view>

#include "kpl/afx.h"
#include "kpl/base/utf.h"

namespace model_test {

inline std::string Utf8(const CString& text) {
  return kpl::Utf8FromUtf16(std::u16string_view(text.GetString(), text.GetLength()));
}

}  // namespace model_test
