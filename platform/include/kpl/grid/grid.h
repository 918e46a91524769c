// Umbrella header of the grid kit subset: a headless cell model with the kit's classes (CGXGridWnd,
// CGXGridCore, CGXStyle, CGXRange, CGXControl and the standard cell controls).
#pragma once
#include "kpl/grid/range.h"
#include "kpl/grid/style.h"
#include "kpl/grid/control.h"
#include "kpl/grid/core.h"
