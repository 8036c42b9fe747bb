// The loader benchmark programs (the image loaders' and the JPEG loader's):
// each adds its suite, and this main runs it.
#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bench/engine/benchcommon.h"
#include "engine/runtime/application.h"

// The engine library asks the program for its application; nothing here
// starts one.
ClassApplication* CreateApplication(AppStartInfo*) { return nullptr; }

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Every decoder here makes blocks of several megabytes per image. Left to
    // itself the C library maps some of them afresh for each decode (and the
    // kernel then zeroes every page), depending on what ran before; keeping
    // them in the heap times the decoding and not the page faults.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    return benchcommon::RunSuites(argc, argv);
}
