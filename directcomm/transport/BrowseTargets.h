// The layer stop's steps of the browse targets: the cached browse target and the browse channels. Neither
// exists in this build yet; both steps trace that and do nothing.
#pragma once

// Replaces the cached browse target; null frees the cache.
void UpdateCachedTarget(const void* target);
// Writes the browse channels still listed into the packet log.
void DumpScoutlistChannels();
