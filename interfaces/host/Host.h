// Everything the host offers the deliverables, in one include.
#pragma once
#include "host/Controller.h"
#include "host/ExtensionComponent.h"
#include "host/HostEvents.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "host/PromptServer.h"
#include "host/StringServer.h"
#include "host/host_ids.h"
