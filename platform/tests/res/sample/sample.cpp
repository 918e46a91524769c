// A deliverable for the resource tests: its neutral resources are embedded by kpl_add_resources, and its
// language bundles are written beside it.
extern "C" __attribute__((visibility("default"))) int KplResSampleAnswer() { return 42; }
