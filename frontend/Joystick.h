// Both joypads from the keyboard or from the first two pads of the system.
// A pad SDL knows as a game controller plays without setup: its D-pad and
// left stick are the directions, its A and B the buttons A and B, its Start
// and Back the Start and Select. A pad without a mapping plays as joysticks
// always have: axes 0 and 1, buttons 1 and 2.
#pragma once

#include <cstdint>
#include <string>

namespace tp {

// Key codes are the virtual-key numbers the settings store (see KeyCodes.h).
inline constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
inline constexpr int32_t kDefaultKeyA = 88, kDefaultKeyB = 90, kDefaultKeySelect = 67, kDefaultKeyStart = 86;
// While the letter A is held, A and B read released on every even frame.
inline constexpr int32_t kAutoFireKey = 65;

inline constexpr uint8_t kPressed = 0x41;
inline constexpr uint8_t kReleased = 0x40;

// By key code: 0 never touched since start, 0x41 down, 0x40 released.
inline uint8_t keyState[256] = {};
inline int32_t keyA = kDefaultKeyA;  // X
inline int32_t keyB = kDefaultKeyB;  // Z
inline int32_t keySelect = kDefaultKeySelect;  // C
inline int32_t keyStart = kDefaultKeyStart;    // V
inline int32_t keyUp = kKeyUp;
inline int32_t keyDown = kKeyDown;
inline int32_t keyLeft = kKeyLeft;
inline int32_t keyRight = kKeyRight;

// A joypad's buttons in the order its shift register sends them.
enum JoypadButton { kButtonA, kButtonB, kButtonSelect, kButtonStart, kButtonUp, kButtonDown, kButtonLeft, kButtonRight };
inline constexpr int kJoypadButtons = 8;
// Joypad 2's keys by button, away from joypad 1's (X Z C V and the arrows),
// the auto-fire A and the slot digits: N B Y U and I K J L.
inline constexpr int32_t kDefaultPlayer2Keys[kJoypadButtons] = {78, 66, 89, 85, 73, 75, 74, 76};
inline int32_t player2Keys[kJoypadButtons] = {78, 66, 89, 85, 73, 75, 74, 76};
// Held, these run the game as fast as it goes and back through the last
// seconds: Tab and Backspace.
inline constexpr int32_t kDefaultFastForwardKey = 9, kDefaultRewindKey = 8;
inline int32_t fastForwardKey = kDefaultFastForwardKey;
inline int32_t rewindKey = kDefaultRewindKey;

// The key of a player's button (player 0 or 1).
int32_t& PlayerKey(int player, int button);
// Every key back to its default.
void ResetControlKeys();

// Written by the joystick poll; 0 until the first one. A and B read 2 and 1
// when pressed, so the port shows B in bit 0 and A only in bit 1. Without a
// joystick all six read released.
inline uint8_t joyA = 0;
inline uint8_t joyB = 0;
inline uint8_t joyUp = 0;
inline uint8_t joyDown = 0;
inline uint8_t joyLeft = 0;
inline uint8_t joyRight = 0;
// Start and Select held on the first pad (a game controller only); the
// keyboard's keys work beside them.
inline bool joySelect = false;
inline bool joyStart = false;
// The second pad: whether one is there, and its buttons in the joypad's
// order, 0x41 held and 0x40 not.
inline bool secondJoystickConnected = false;
inline uint8_t secondJoystick[8] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
// Whether the last poll found a joystick; until one is found the keyboard
// drives the joypad whatever the "Gamepad" setting says.
inline bool joystickConnected = false;

// The "Gamepad" setting as stored; a value that reads as the number 0 makes
// a connected joystick the source of the joypad, anything else the keyboard.
inline std::string gamepadSetting = "0";

bool GamepadIsSource();

// x and y from 0 to 65535 with the centre at 32768; buttons as a mask,
// button 1 in bit 0.
void UpdateJoystickState(int32_t x, int32_t y, uint32_t buttons);

// The game-controller and joystick subsystems of SDL, and nothing else of it.
void OpenJoysticks();
void CloseJoysticks();
// The pads' poll, at each frame and on the pad timer: both buttons released, then the first pad's position and
// buttons, or nothing held when there is none; the same for the second pad.
// Pads plugged in or pulled out while the program runs are found here; a
// pad keeps its joypad while it stays plugged in. Without findNewPads (the
// read at each frame) and with no pad open, SDL is not asked at all: looking
// for devices costs system calls, and the pad timer looks often enough.
void CheckJoystick(bool findNewPads = true);
// The names of the pads in use (empty: none), for the status line.
std::string JoystickName(int pad);

// Whether the joystick drives the joypad now: one is connected and chosen.
bool JoystickDrivesJoypad();

// Once a frame, from the frame loop: the joypad's buttons from the chosen
// source, in the frame of that number.
void SampleJoypadFromSources(uint8_t (&buttons)[8], int32_t frameCount);
// The same for joypad 2: the second pad when one is there and chosen, else
// its keys.
void SampleSecondJoypadFromSources(uint8_t (&buttons)[8]);

}  // namespace tp
