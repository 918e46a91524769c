// Umbrella header of the registry module.
#pragma once
#include "kpl/reg/registry.h"
#include "kpl/reg/registry_narrow.h"
