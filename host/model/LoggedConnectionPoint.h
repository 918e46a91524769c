// The connection points the host hands out: each Advise and Unadvise goes through the call log and the fault
// table (a test can refuse a sink), then to the platform's point that holds the sinks.
#pragma once
#include <string>

#include "ComBase.h"

namespace host {

// A view of `point` for one FindConnectionPoint answer; `owner` describes the firing object for the log.
CComPtr<IConnectionPoint> LoggedConnectionPoint(kpl::com::ConnectionPoint& point, std::string owner, const IID& iid);

}  // namespace host
