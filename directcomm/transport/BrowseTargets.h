// The layer stop's steps of the browse targets: the cached browse targets (CachedTargets.h) and the browse
// channels.
#pragma once
#include "transport/CachedTargets.h"

// The layer's stop: lists the browse send contexts still in use in the packet log, cancels their requests,
// ends their cancel threads and waits a bounded time for the library's completions.
void DumpScoutlistChannels();
