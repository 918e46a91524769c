#include "transport/BrowseTargets.h"

#include "cip/Output.h"

void DumpScoutlistChannels() { as_OutputLine("DumpScoutlistChannels() - browse channels not available"); }
