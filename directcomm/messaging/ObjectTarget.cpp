/*
 * Finds the target a request path ends on by draining a private copy, one kind of segment at a
 * time, until each getter fails.
 */
#include "messaging/ObjectTarget.h"

#include "kpl/base/errors.h"
#include "messaging/ObjectId.h"

TzObjectTarget ReadObjectTarget(const TzASAInternalObjectID* objectId) {
  TzObjectTarget target;
  if (objectId == nullptr || objectId->Path() == nullptr) return target;
  TzASAInternalObjectID copy(*objectId);
  if (copy.Path() == nullptr) return target;
  target.hasPath = true;
  WORD classId = 0;
  while (copy.GetClass(&classId) == S_OK) {
    // Class segments 107 then 108 give firstClassId 107, classId 108 and classCount 2.
    if (target.classCount == 0) target.firstClassId = classId;
    target.classId = classId;
    ++target.classCount;
  }
  DWORD instance = 0;
  while (copy.GetInstance(&instance) == S_OK) target.instance = instance;
  WORD attribute = 0;
  while (copy.GetAttribute(&attribute) == S_OK) target.attribute = attribute;
  return target;
}
