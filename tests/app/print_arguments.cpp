// Stands in for the browser program in the command's tests: prints its
// arguments, argv[0] first, one a line.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
}
