// Umbrella header of the drawing module: geometry, drawing objects, device contexts and text measuring,
// system metrics and colours.
#pragma once
#include "kpl/ui/geometry.h"
#include "kpl/gfx/gdi.h"
#include "kpl/gfx/dc.h"
#include "kpl/gfx/metrics.h"
#include "kpl/gfx/bitmap.h"
#include "kpl/gfx/draw.h"
