/*
 * Maps the layer's stop step onto StopBrowseRequests, which does the work.
 */
#include "transport/BrowseTargets.h"

#include "transport/ScoutlistOwnerRequests.h"

void DumpScoutlistChannels() { StopBrowseRequests(); }
