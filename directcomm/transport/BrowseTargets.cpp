#include "transport/BrowseTargets.h"

#include "cip/Output.h"

void UpdateCachedTarget(const void*) { as_OutputLine("UpdateCachedTarget() - browse target cache not available"); }

void DumpScoutlistChannels() { as_OutputLine("DumpScoutlistChannels() - browse channels not available"); }
