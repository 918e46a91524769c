// Umbrella header of the resource module: bundles, the resource and version calls, and the resource layouts
// (dialog templates, menus, tool bars, string tables, images, AVI clips).
#pragma once
#include "kpl/res/bundle.h"
#include "kpl/res/resource.h"
#include "kpl/res/version.h"
#include "kpl/res/dlgtemplate.h"
#include "kpl/res/menu.h"
#include "kpl/res/toolbar.h"
#include "kpl/res/strings.h"
#include "kpl/res/image.h"
#include "kpl/res/avi.h"
