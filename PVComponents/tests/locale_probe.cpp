// Copied beside the stand-in plug-ins under the names of their locale resource libraries
// ("AppProbeAFRA.dll"): a library that LoadLibrary accepts and that holds nothing else.
extern "C" __attribute__((visibility("default"))) int LocaleProbeMarker() { return 1; }
