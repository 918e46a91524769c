// The question before a peripheral is deleted: its text's "%s" takes the device's name and its "%d" the port, in
// the order in which they occur, so that a translation may name the port first.
#pragma once
#include "kpl/afx.h"

namespace drivepage {

CString FormatDeleteQuestion(const CString& format, const CString& deviceName, int port);

}  // namespace drivepage
