#include "frontend/Joystick.h"

#include <SDL.h>
#include <charconv>


namespace tp {

namespace {

bool joystickSubsystem = false;
SDL_Joystick* joystick = nullptr;

void ReleaseJoystick() {
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
}

// The joystick in use while it stays plugged in; otherwise device 0.
SDL_Joystick* FirstJoystick() {
    if (joystick && !SDL_JoystickGetAttached(joystick)) ReleaseJoystick();
    if (!joystick && SDL_NumJoysticks() > 0) joystick = SDL_JoystickOpen(0);
    return joystick;
}

bool QueryJoystick(int32_t& x, int32_t& y, uint32_t& buttons) {
    if (!joystickSubsystem) return false;
    SDL_JoystickUpdate();  // also notices devices plugged in or pulled out
    SDL_Joystick* device = FirstJoystick();
    if (!device) return false;
    x = SDL_JoystickGetAxis(device, 0) + 32768;
    y = SDL_JoystickGetAxis(device, 1) + 32768;
    buttons = 0;
    int count = SDL_JoystickNumButtons(device);
    for (int i = 0; i < count && i < 32; ++i)
        if (SDL_JoystickGetButton(device, i)) buttons |= 1u << i;
    return true;
}

uint8_t Held(bool pressed) { return pressed ? kPressed : kReleased; }

// Codes outside the table (a hand-edited setting) read as never touched.
uint8_t KeyStateOf(int32_t code) { return code >= 0 && code < 256 ? keyState[code] : 0; }

}  // namespace

int32_t& PlayerKey(int player, int button) {
    static int32_t* const player1[kJoypadButtons] = {&keyA, &keyB, &keySelect, &keyStart,
                                                     &keyUp, &keyDown, &keyLeft, &keyRight};
    return player == 0 ? *player1[button] : player2Keys[button];
}

void ResetControlKeys() {
    constexpr int32_t player1[kJoypadButtons] = {kDefaultKeyA, kDefaultKeyB, kDefaultKeySelect, kDefaultKeyStart,
                                                 kKeyUp, kKeyDown, kKeyLeft, kKeyRight};
    for (int button = 0; button < kJoypadButtons; ++button) {
        PlayerKey(0, button) = player1[button];
        PlayerKey(1, button) = kDefaultPlayer2Keys[button];
    }
    fastForwardKey = kDefaultFastForwardKey;
    rewindKey = kDefaultRewindKey;
}

bool GamepadIsSource() {
    // A number with blanks around it, read the same in every locale.
    const char* first = gamepadSetting.data();
    const char* last = first + gamepadSetting.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    if (first < last && *first == '+') ++first;
    double value = 1;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && value == 0;
}

void UpdateJoystickState(int32_t x, int32_t y, uint32_t buttons) {
    // Only these exact masks count: a third button, alone or with the first
    // two, releases both.
    switch (buttons) {
        case 1: joyB = 1; break;
        case 2: joyA = 2; break;
        case 3: joyB = 1; joyA = 2; break;
        default: joyA = kReleased; joyB = kReleased; break;
    }
    joyUp = Held(y < 300);
    joyDown = Held(y > 60000);
    joyLeft = Held(x < 300);
    joyRight = Held(x > 60000);
}

void OpenJoysticks() {
    if (joystickSubsystem) return;
    // SDL must not take over Ctrl+C and the termination signal, and it reads
    // the joystick whichever window has the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;  // no joystick then
    // Polled, never read as events: nothing piles up in SDL's queue.
    SDL_JoystickEventState(SDL_IGNORE);
    joystickSubsystem = true;
}

void CloseJoysticks() {
    if (!joystickSubsystem) return;
    ReleaseJoystick();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joystickSubsystem = false;
}

void CheckJoystick() {
    joyA = kReleased;
    joyB = kReleased;
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    joystickConnected = QueryJoystick(x, y, buttons);
    if (joystickConnected) {
        UpdateJoystickState(x, y, buttons);
    } else {
        // Position 0, 0 would be a stick held up and left: no joystick holds nothing.
        joyUp = joyDown = joyLeft = joyRight = kReleased;
    }
}

bool JoystickDrivesJoypad() { return joystickConnected && GamepadIsSource(); }

void SampleJoypadFromSources(uint8_t (&buttons)[8], int32_t frameCount) {
    const bool joystickSource = JoystickDrivesJoypad();
    if (keyState[kAutoFireKey] == kPressed && frameCount % 2 == 0) {
        buttons[0] = kReleased;
        buttons[1] = kReleased;
    } else if (joystickSource) {
        buttons[0] = joyA;
        buttons[1] = joyB;
    } else {
        buttons[0] = KeyStateOf(keyA);
        buttons[1] = KeyStateOf(keyB);
    }
    buttons[2] = KeyStateOf(keySelect);  // Select and Start always from the keyboard
    buttons[3] = KeyStateOf(keyStart);
    if (joystickSource) {
        buttons[4] = joyUp;
        buttons[5] = joyDown;
        buttons[6] = joyLeft;
        buttons[7] = joyRight;
    } else {
        buttons[4] = KeyStateOf(keyUp);
        buttons[5] = KeyStateOf(keyDown);
        buttons[6] = KeyStateOf(keyLeft);
        buttons[7] = KeyStateOf(keyRight);
    }
}

}  // namespace tp
