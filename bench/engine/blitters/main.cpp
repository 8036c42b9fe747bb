// The blitter benchmarks: every file of this folder adds its suite.
#include "bench/engine/benchcommon.h"
#include "engine/runtime/application.h"

// The engine library asks the program for its application; nothing here
// starts one.
ClassApplication* CreateApplication(AppStartInfo*) { return nullptr; }

int main(int argc, char** argv) { return benchcommon::RunSuites(argc, argv); }
