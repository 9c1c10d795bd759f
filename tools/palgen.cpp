// Writes the 64-colour palette file; the real colour model comes with the picture work.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    unsigned char zero[192] = {};
    std::fwrite(zero, 1, sizeof zero, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
