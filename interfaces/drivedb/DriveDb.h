// Everything a client of the drive database server declares: ids, failure codes and the 27 objects.
#pragma once
#include "drivedb/DriveDbCore.h"
#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbPorts.h"
#include "drivedb/DriveDbTools.h"
