// The text a parameter's value is shown with: its 32 stored bits read as the parameter's data type (an 8-, 16- or
// 32-bit integer, signed when the parameter's range goes below 0, or a REAL), with its decimals and units.
#pragma once
#include <string>

#include "core/Catalogue.h"

namespace drivedb {

std::u16string ParameterValueText(const ParameterDef& parameter, LONG value);

}  // namespace drivedb
