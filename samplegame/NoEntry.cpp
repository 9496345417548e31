// A game module without the entry point, for the engine's failure path.
extern "C" __attribute__((visibility("default"))) int NotTheGameAPI() { return 0; }
