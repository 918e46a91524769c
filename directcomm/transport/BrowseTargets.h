// The layer stop's steps of the browse targets: the cached browse targets (CachedTargets.h) and the browse
// channels.
#pragma once
#include "transport/CachedTargets.h"

// Writes the browse channels still listed into the packet log.
void DumpScoutlistChannels();
