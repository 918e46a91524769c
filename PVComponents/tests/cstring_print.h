// GoogleTest prints a CString of these tests as its text in quotes.
#pragma once

#include <ostream>

#include "kpl/afx.h"
#include "kpl/base/utf.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << kpl::Utf8FromUtf16(s.View()) << '"'; }
