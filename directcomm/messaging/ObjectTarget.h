// The target an identifier names, read from a copy so the identifier keeps its path: the last class, instance
// and attribute segments, and how many class segments there were.
#pragma once
#include "kpl/base/types.h"

class TzASAInternalObjectID;

struct TzObjectTarget {
  bool hasPath = false;
  WORD classId = 0;         // the last class segment, 0 when none
  WORD firstClassId = 0;    // the first class segment
  WORD classCount = 0;
  DWORD instance = 0;       // the last instance segment, 0 when none
  WORD attribute = 0;       // the last attribute segment, 0 when none
};

TzObjectTarget ReadObjectTarget(const TzASAInternalObjectID* objectId);
