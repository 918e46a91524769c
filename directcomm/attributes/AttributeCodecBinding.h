// The attribute library's functions as the request builders and reply parsers reach them: installed with
// cm_SetAttributeCodec when the library starts, removed when it stops.
#pragma once
#include "cip/AttributeCodec.h"

const CmAttributeCodec& oa_GetAttributeCodec();
