// Which edition this build of the library is, and which entry points a partial build leaves out (set by the
// build: COMMSERVER_ENTERPRISE, COMMSERVER_WITHOUT_DRIVER_ID, COMMSERVER_WITHOUT_DTSA_FROM_TARGET).
#pragma once

namespace commserver {

#ifdef COMMSERVER_ENTERPRISE
inline constexpr bool kEnterprise = true;
#else
inline constexpr bool kEnterprise = false;
#endif

}  // namespace commserver
