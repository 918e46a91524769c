/*
 * Holds one codec table by value, so references already handed out see later installs.
 */
#include "cip/AttributeCodec.h"

namespace {
CmAttributeCodec g_codec{};
}  // namespace

void cm_SetAttributeCodec(const CmAttributeCodec* codec) { g_codec = codec != nullptr ? *codec : CmAttributeCodec{}; }

const CmAttributeCodec& cm_GetAttributeCodec() { return g_codec; }
