/*
 * Loads cartridge RAM from a save file when a game starts and writes it back once it differs from
 * battery.written, the copy taken at the last load or successful write. ReadBatterySave sets
 * active, without which the frame step and the writer do nothing. From then on CpuWrite raises
 * ramWritten, BatterySaveFrameStep counts frames from it, and WriteBatterySave compares and
 * writes.
 */
#include "machine/BatterySave.h"

#include <cstring>
#include <filesystem>

#include "machine/GameFiles.h"
#include "machine/Machine.h"
#include "platform/Platform.h"

namespace tp {

namespace {

constexpr const char* kSuffix = ".sav";

static_assert(sizeof(Cartridge::prgRam) == kBatterySaveSize);

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void StartWaiting(BatterySave& battery) {
    battery.pending = false;
    battery.pendingFrames = 0;
    battery.quietFrames = 0;
}

}  // namespace

std::string ReadBatterySave(Machine& m) {
    BatterySave& battery = m.battery;
    // Runs before the battery test, so a cartridge without one also drops the previous game's
    // state and stays inactive.
    EndBatterySave(m);
    if (!m.cartridge.hasBattery) return {};
    battery.active = true;
    uint8_t* ram = m.cartridge.prgRam;
    // Taken before the file is tried: if loading fails, the RAM still equals this copy and the
    // file is left alone until the game changes something.
    battery.written.assign(ram, ram + kBatterySaveSize);

    const std::string path = ExistingGameFilePath(m.gameName, kSuffix);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link goes on to the failed open and is
    // reported instead of passing for no file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
    const std::string name = FileNameOf(path);
    // One byte more than the RAM tells a longer file from a whole one.
    std::vector<uint8_t> bytes(kBatterySaveSize + 1);
    BinaryFile file;
    std::size_t got = 0;
    if (file.Open(path, BinaryFile::Mode::Read)) got = file.Read(bytes.data(), bytes.size());
    if (!file.IsOpen() || !file.Good())
        battery.problem = "Cannot read battery save " + name + "; the game starts without it";
    else if (got != kBatterySaveSize)
        battery.problem = "Battery save " + name + " is damaged (" +
                          std::to_string(got > kBatterySaveSize ? FileLength(path) : static_cast<long long>(got)) +
                          " bytes, not 8192); the game starts without it";
    else {
        std::memcpy(ram, bytes.data(), kBatterySaveSize);
        battery.written.assign(ram, ram + kBatterySaveSize);
        return {};
    }
    return battery.problem;
}

bool WriteBatterySave(Machine& m) {
    BatterySave& battery = m.battery;
    if (!battery.active) return true;
    const uint8_t* ram = m.cartridge.prgRam;
    // A game that stores the same bytes again causes no file write.
    if (std::memcmp(ram, battery.written.data(), kBatterySaveSize) == 0) {
        StartWaiting(battery);
        return true;
    }
    const std::string path = GameFilePath(m.gameName, kSuffix);
    if (!WriteWholeFile(path, ram, kBatterySaveSize)) {
        // Tried again after the longest wait; said once until it works.
        battery.pendingFrames = 0;
        if (!battery.failing) {
            battery.problem = "Cannot write battery save " + FileNameOf(path);
            ShowStatus(battery.problem);
        }
        battery.failing = true;
        return false;
    }
    battery.written.assign(ram, ram + kBatterySaveSize);
    battery.failing = false;
    StartWaiting(battery);
    return true;
}

void BatterySaveFrameStep(Machine& m) {
    BatterySave& battery = m.battery;
    if (!battery.active) return;
    if (battery.ramWritten) {
        battery.ramWritten = false;
        battery.pending = true;
        battery.quietFrames = 0;
    } else if (battery.pending) {
        battery.quietFrames += 1;
    }
    if (!battery.pending) return;
    battery.pendingFrames += 1;
    // A single change in frame 1 is written in frame 121, when quietFrames reaches 120; a game
    // writing every frame keeps that at 0 and is written in frame 300.
    if (battery.quietFrames >= kBatteryQuietFrames || battery.pendingFrames >= kBatteryMostPendingFrames)
        WriteBatterySave(m);
}

// Drops unsaved changes, so WriteBatterySave has to come first where they matter.
void EndBatterySave(Machine& m) {
    BatterySave& battery = m.battery;
    battery.active = false;
    battery.ramWritten = false;
    battery.failing = false;
    battery.problem.clear();
    battery.written.clear();
    StartWaiting(battery);
}

}  // namespace tp
