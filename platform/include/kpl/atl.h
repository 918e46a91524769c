// Umbrella header of the ATL subset: the COM runtime, type libraries, dispatch tables and IDispatchImpl, the
// module object and object map, object wrappers and class factories, connection points and event sinks.
#pragma once
#include "kpl/com.h"
#include "kpl/com/atlbase.h"
#include "kpl/com/atlevents.h"
#include "kpl/com/connpt.h"
#include "kpl/com/dispargs.h"
#include "kpl/com/disptable.h"
#include "kpl/com/typelib.h"
