// Runs against the user's own shared library: linked to it, or, built with OWN_LOADED, loading
// it with dlopen from the path it is given, as a plugin would be loaded.
#include "own_library.h"

#include <cstdio>

#ifdef OWN_LOADED
#include <dlfcn.h>
#endif

int main(int argc, char **argv) {
#ifdef OWN_LOADED
    void *library = argc > 1 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr) {
        std::printf("dlopen: %s\n", argc > 1 ? dlerror() : "no path given");
        return 1;
    }
    auto t5_at = reinterpret_cast<decltype(&own_t5)>(dlsym(library, "own_t5"));
    if (t5_at == nullptr) {
        std::printf("dlsym: %s\n", dlerror());
        return 1;
    }
    const char *how = "loaded with dlopen";
#else
    auto t5_at = own_t5;
    const char *how = "linked";
    (void)argc;
    (void)argv;
#endif
    const float t5 = t5_at(0.5f);
    std::printf("T5(0.5) in both forms, from the user's library %s: %f\n", how,
                static_cast<double>(t5));
    return t5 == 0.5f ? 0 : 1;
}
