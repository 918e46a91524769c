// A message text with its "%s" inserts filled in order. The inserts are never read as formats, so a file or
// device name holding '%' shows as it is.
#pragma once
#include <initializer_list>

#include "kpl/afx.h"

namespace drivepage {

CString InsertTexts(const CString& format, std::initializer_list<CString> inserts);

}  // namespace drivepage
