// Puts back what a start of the layer loads and leaves behind for the process (the default configuration
// block and its load state, the class revisions, the packet log state), so that the tests after it see a
// freshly loaded library.
#pragma once
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/PacketLog.h"

inline void ResetLayerSettings() {
  as_ResetConfigurationLoad();
  as_ResetDefaultConfiguration();
  as_ResetClassRevisionTable();
  as_ResetPacketLog();
}
