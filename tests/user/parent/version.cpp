// Prints the version of the library the parent project builds, from the generated header.
#include <polynomes/version.h>

#include <cstdio>

int main() {
    std::printf("%d.%d.%d\n", POLYNOMES_VERSION_MAJOR, POLYNOMES_VERSION_MINOR,
                POLYNOMES_VERSION_PATCH);
}
