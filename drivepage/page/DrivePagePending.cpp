// Operations of the drive page whose work is not built yet: each is traced as not available and answers its
// failure (FALSE, 0 or a null result), so that its callers take their own failure paths. Each later piece of
// the page takes its operations out of this file.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TraceLog.h"

namespace {

void TraceNotAvailable(const WCHAR* operation, const WCHAR* what) {
  TRACE_DUMP(1, u"  --CPVBaseDrivePage::NotAvailable 01", u"ERROR: %s is not available: %s not built yet", operation, what);
}

constexpr WCHAR kProperties[] = u"the device properties launch is";

}  // namespace


// ---- device properties --------------------------------------------------------------------------------------------------
int CPVBaseDrivePage::OnDeviceProperties(int, BOOL, int, int) {
  TraceNotAvailable(u"OnDeviceProperties", kProperties);
  return 0;
}
