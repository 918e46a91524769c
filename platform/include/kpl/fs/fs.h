// Umbrella header of the file module: paths, files, searches, C runtime files, shell, environment.
#pragma once
#include "kpl/fs/pathmap.h"
#include "kpl/fs/files.h"
#include "kpl/fs/find.h"
#include "kpl/fs/crt.h"
#include "kpl/fs/shell.h"
#include "kpl/fs/env.h"
#include "kpl/fs/wholefile.h"
