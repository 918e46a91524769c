// The deliverable's ATL module object: its object map and lock count belong to this deliverable alone.
#include "kpl/com/atlbase.h"

constinit CComModule _AtlModule;
