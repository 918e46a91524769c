// The one export the tests' own build of the plug-in adds to the shipped one: a test installs comparison
// engines of its own in the loaded plug-in (null: the plug-in's own again).
#include "ComparisonSeam.h"

extern "C" KPL_EXPORT void TarnwickUseComparisonEngines(drivepage::IComparisonEngines* engines) {
  drivepage::InstallComparisonEngines(engines);
}
