// Umbrella header of the system module: clock and time, threads, synchronisation, file mappings, pipes,
// processes, thread-local storage, dynamic libraries, and the logging call.
#pragma once
#include "kpl/sys/change_notify.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/console.h"
#include "kpl/sys/datetime.h"
#include "kpl/sys/dl.h"
#include "kpl/sys/interlocked.h"
#include "kpl/sys/mapping.h"
#include "kpl/sys/pipe.h"
#include "kpl/sys/process.h"
#include "kpl/sys/security.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/thread.h"
#include "kpl/sys/tls.h"
#include "kpl/sys/toolhelp.h"
#include "kpl/kpllog.h"
