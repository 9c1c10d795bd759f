// tinplate-palgen: writes the 64-colour palette file (64 RGB triplets, no
// header) from a model of the NES's NTSC video signal.
//
// Colour number = level * 16 + hue. The PPU outputs a square wave between a
// low and a high voltage of the colour's level; hue 0 stays at the high
// voltage (grey), hue 13 at the low one, hues 14 and 15 are black, and hues
// 1-12 are twelve phases 30 degrees apart. Luma is the wave's mean, chroma
// its half swing at the hue's phase; both are scaled between black and white
// and decoded as YIQ.
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Signal voltages per level (low, high), and the black and white references.
constexpr double kLow[4] = {0.228, 0.312, 0.552, 0.880};
constexpr double kHigh[4] = {0.616, 0.840, 1.100, 1.100};
constexpr double kBlack = 0.312;
constexpr double kWhite = 1.100;

// Phase of hue 1 in the I/Q plane; each following hue turns 30 degrees
// clockwise (blue, violet, magenta, red, orange, yellow, green, cyan).
constexpr double kHue1Degrees = 170.0;
constexpr double kPi = 3.14159265358979323846;

unsigned char ToByte(double value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

void Colour(int number, unsigned char rgb[3]) {
    int hue = number & 0x0F;
    int level = (number >> 4) & 3;
    double low = kLow[level];
    double high = kHigh[level];
    if (hue == 0) low = high;
    if (hue == 13) high = low;
    if (hue >= 14) low = high = kBlack;

    double range = kWhite - kBlack;
    double y = ((low + high) / 2 - kBlack) / range;
    double saturation = (high - low) / 2 / range;
    double angle = (kHue1Degrees - 30.0 * (hue - 1)) * kPi / 180.0;
    double i = saturation * std::cos(angle);
    double q = saturation * std::sin(angle);

    rgb[0] = ToByte(y + 0.956 * i + 0.621 * q);
    rgb[1] = ToByte(y - 0.272 * i - 0.647 * q);
    rgb[2] = ToByte(y - 1.106 * i + 1.703 * q);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tinplate-palgen OUTPUT.pal\n");
        return 2;
    }
    unsigned char palette[64 * 3];
    for (int n = 0; n < 64; ++n) Colour(n, palette + n * 3);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "tinplate-palgen: cannot write %s\n", argv[1]);
        return 1;
    }
    bool written = std::fwrite(palette, 1, sizeof palette, out) == sizeof palette;
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "tinplate-palgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
