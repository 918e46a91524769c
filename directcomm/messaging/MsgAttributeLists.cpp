// The attribute list of a Get Attribute List request and the parsing of attribute replies.
#include "cip/CipConstants.h"
#include "cip/ReplyParsers.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/ResultCodes.h"

namespace {
constexpr size_t kMsgAttributeListsAttributeListRoom = 2000;  // words, the count included
constexpr WORD kClassCutToTwo = 140;         // its instances are asked for their first two attributes only
constexpr WORD kNoTemplateStatus = 550;
}  // namespace

// Nothing is stored until the lookup has found attributes, so on any error return the handle keeps
// its previous list. The pointer handed out through listOut points into attributeList_ itself and
// is good only until that list is replaced or cleared, as Reset does.
HRESULT TzMsgHandle::SetAttributeList(const TzASAInternalObjectID* objectId, const WORD** listOut,
                                      bool settableOnly) {
  if (objectId == nullptr) return E_INVALIDARG;
  // The readers consume: read a copy, to its last class and instance.
  TzASAInternalObjectID target(*objectId);
  if (target.Path() == nullptr) return TzE_NOOBJECTPATH;
  WORD classId = 0, nextClass = 0;
  DWORD instance = 0, nextInstance = 0;
  while (target.GetClass(&nextClass) == S_OK) classId = nextClass;
  while (target.GetInstance(&nextInstance) == S_OK) instance = nextInstance;
  std::vector<WORD> list(kMsgAttributeListsAttributeListRoom, 0);
  const WORD count =
      cm_GetAttributeNumbers(classId, static_cast<WORD>(instance), list.data(), list.size(), settableOnly);
  if (count == 0) return TzE_BADVALUE;
  // Word 0 holds the count, so a count of 3 keeps 4 words: the count and three attribute numbers.
  // The cap stops the resize from growing the list past the room that was offered to the lookup.
  list.resize(size_t{count} + 1 <= list.size() ? size_t{count} + 1 : list.size());
  attributeList_ = std::move(list);
  if (listOut != nullptr) {
    *listOut = attributeList_.data();
    // Only the count word changes. A list with a count of 5 still holds six words, but a reader
    // that goes by the count stops after two numbers. Instance 0 keeps the full count.
    if (classId == kClassCutToTwo && instance != 0 && count > 2) attributeList_[0] = 2;
  }
  return S_OK;
}

HRESULT TzMsgHandle::ParseAttributeReply(const WORD* list, void* buffer, size_t size) const {
  const BYTE* reply = nullptr;
  DWORD length = 0;
  const HRESULT buffers = GetBuffers(nullptr, nullptr, &reply, &length, false);
  if (buffers != S_OK) return buffers;
  BYTE status = 0;
  size_t offset = 0;
  BYTE service = 0;
  // ParseReplyHeader fails when the service does not match, so trying both services finds out
  // which request this reply answers; a reply to neither is a state error.
  if (ParseReplyHeader(&status, &offset, reply, length, cip::service::kGetAttributeList))
    service = cip::service::kGetAttributeList;
  else if (ParseReplyHeader(&status, &offset, reply, length, cip::service::kGetAttributesAll))
    service = cip::service::kGetAttributesAll;
  else
    return TzE_MSGSTATE;
  // A list from the caller always asks for list parsing. Without one, the stored list is used, but
  // only if the record says type 1 and the list is not empty.
  const bool asList = list != nullptr || (record_ != nullptr && record_->attribReplyType == 1 &&
                                          !attributeList_.empty());
  // The two reply forms are laid out differently, so the form expected and the service found must
  // agree before any data is read.
  if (asList != (service == cip::service::kGetAttributeList)) return E_FAIL;
  WORD classId = 0, instance = 0;
  GetRequestTarget(&classId, &instance);
  const BYTE* data = reply + offset;
  // Cannot wrap below zero: ParseReplyHeader refuses a reply whose data offset lies past its end.
  const size_t dataLength = length - offset;
  const WORD result =
      asList ? cm_ParseGetAttributeList(classId, instance, list != nullptr ? list : attributeList_.data(), buffer,
                                        size, data, dataLength)
             : cm_ParseGetAttributesAll(classId, instance, buffer, size, data, dataLength);
  if (result == kNoTemplateStatus) return TzE_NOTEMPLATE;
  return result == 0 ? S_OK : E_FAIL;
}
