// The stand-in reads and writes CIP bytes with the simulated network's codec.
#pragma once
#include "devicesim/CipCodec.h"

namespace commserver {

using Bytes = devicesim::Bytes;
using devicesim::DecodeReply;
using devicesim::DecodeRequestPath;
using devicesim::DecodeRoute;
using devicesim::EncodeReply;
using devicesim::RequestPath;

}  // namespace commserver
