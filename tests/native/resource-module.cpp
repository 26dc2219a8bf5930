// A module of its own beside the tests, carrying the resources of the
// picker's resource script (the build generates and links its table), so that
// the tests can load a cursor from a module other than the host or the layer.
extern "C" __attribute__((visibility("default"))) int resourceModuleAnchor() { return 1; }
