// The 64 NES colours as pixels of the three screen formats, read once from
// the palette file among the program's own files.
#include "ppu/Presentation.h"

#include "platform/Platform.h"

namespace tp {

namespace {

int ClampByte(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

uint16_t RgbTo565(int red, int green, int blue) {
    return static_cast<uint16_t>((ClampByte(red) / 8) << 11 | (ClampByte(green) / 4) << 5 | ClampByte(blue) / 8);
}

uint16_t RgbTo555(int red, int green, int blue) {
    return static_cast<uint16_t>((ClampByte(red) / 8) << 10 | (ClampByte(green) / 8) << 5 | ClampByte(blue) / 8);
}

void LoadPalette(Presentation& presentation) {
    // Errors are ignored on purpose: a missing or short file reads as zeros,
    // so the colours it lacks are black and the program still runs.
    BinaryFile file(ResourceDirectory() + "/Tinplate.pal", BinaryFile::Mode::Read);
    for (int i = 0; i < 64; ++i) {
        int red = file.ReadU8();
        int green = file.ReadU8();
        int blue = file.ReadU8();
        // Palette bytes keep all eight bits; bits 6 and 7 select nothing.
        for (int copy = i; copy < 256; copy += 64) {
            presentation.colours32[copy] = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
            presentation.colours16[copy] = RgbTo565(red, green, blue);
            presentation.colours15[copy] = RgbTo555(red, green, blue);
        }
    }
}

}  // namespace tp
