#include "frontend/Joystick.h"

#include <SDL.h>
#include <algorithm>
#include <charconv>
#include <iterator>


namespace tp {

namespace {

bool joystickSubsystem = false;

// A pad of a joypad: a game controller when SDL has a mapping for it, else
// a plain joystick.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // the controller's own, or the plain one
    SDL_JoystickID id = -1;
};
Pad pads[2];

void Release(Pad& pad) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    else if (pad.joystick) SDL_JoystickClose(pad.joystick);
    pad = Pad{};
}

bool InUse(SDL_JoystickID id) {
    for (const Pad& pad : pads)
        if (pad.joystick && pad.id == id) return true;
    return false;
}

// Each pad keeps its device while it stays plugged in; a free one takes the
// first device no pad has, in SDL's order.
void AssignPads() {
    for (Pad& pad : pads)
        if (pad.joystick && !SDL_JoystickGetAttached(pad.joystick)) Release(pad);
    for (Pad& pad : pads) {
        if (pad.joystick) continue;
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            if (id < 0 || InUse(id)) continue;
            if (SDL_IsGameController(index)) {
                pad.controller = SDL_GameControllerOpen(index);
                pad.joystick = pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
            }
            if (!pad.joystick) {
                pad.controller = nullptr;
                pad.joystick = SDL_JoystickOpen(index);
            }
            if (pad.joystick) {
                pad.id = id;
                break;
            }
        }
    }
}

// A plain joystick as joysticks always were read: axes 0 and 1 from 0 to
// 65535, the buttons as a mask.
void ReadPlainJoystick(SDL_Joystick* device, int32_t& x, int32_t& y, uint32_t& buttons) {
    x = SDL_JoystickGetAxis(device, 0) + 32768;
    y = SDL_JoystickGetAxis(device, 1) + 32768;
    buttons = 0;
    int count = SDL_JoystickNumButtons(device);
    for (int i = 0; i < count && i < 32; ++i)
        if (SDL_JoystickGetButton(device, i)) buttons |= 1u << i;
}

// A game controller's buttons in the joypad's order, true for held: the
// D-pad or the left stick past half way.
void ReadController(SDL_GameController* controller, bool (&held)[8]) {
    constexpr int16_t kStickHalfWay = 16384;
    auto button = [controller](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(controller, b) != 0; };
    const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    held[0] = button(SDL_CONTROLLER_BUTTON_A);
    held[1] = button(SDL_CONTROLLER_BUTTON_B);
    held[2] = button(SDL_CONTROLLER_BUTTON_BACK);
    held[3] = button(SDL_CONTROLLER_BUTTON_START);
    held[4] = button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y <= -kStickHalfWay;
    held[5] = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y >= kStickHalfWay;
    held[6] = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x <= -kStickHalfWay;
    held[7] = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x >= kStickHalfWay;
    // A direction and its opposite at once (a worn D-pad) is neither.
    if (held[4] && held[5]) held[4] = held[5] = false;
    if (held[6] && held[7]) held[6] = held[7] = false;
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
    // the pads whichever window has the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // no pads then
    // Polled, never read as events: nothing piles up in SDL's queue.
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    joystickSubsystem = true;
}

void CloseJoysticks() {
    if (!joystickSubsystem) return;
    for (Pad& pad : pads) Release(pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    joystickSubsystem = false;
}

std::string JoystickName(int pad) {
    if (pad < 0 || pad > 1 || !pads[pad].joystick) return {};
    const char* name = pads[pad].controller ? SDL_GameControllerName(pads[pad].controller)
                                            : SDL_JoystickName(pads[pad].joystick);
    return name ? name : "a pad";
}

void CheckJoystick(bool findNewPads) {
    joyA = kReleased;
    joyB = kReleased;
    joySelect = joyStart = false;
    std::fill(std::begin(secondJoystick), std::end(secondJoystick), kReleased);
    if (joystickSubsystem && (findNewPads || pads[0].joystick || pads[1].joystick)) {
        SDL_GameControllerUpdate();  // also notices pads plugged in or pulled out
        AssignPads();
    }
    joystickConnected = pads[0].joystick != nullptr;
    secondJoystickConnected = pads[1].joystick != nullptr;
    if (!joystickConnected) {
        // Position 0, 0 would be a stick held up and left: no joystick holds nothing.
        joyUp = joyDown = joyLeft = joyRight = kReleased;
    } else if (pads[0].controller) {
        bool held[8];
        ReadController(pads[0].controller, held);
        joyA = Held(held[0]);
        joyB = Held(held[1]);
        joySelect = held[2];
        joyStart = held[3];
        joyUp = Held(held[4]);
        joyDown = Held(held[5]);
        joyLeft = Held(held[6]);
        joyRight = Held(held[7]);
    } else {
        int32_t x = 0, y = 0;
        uint32_t buttons = 0;
        ReadPlainJoystick(pads[0].joystick, x, y, buttons);
        UpdateJoystickState(x, y, buttons);
    }
    if (pads[1].controller) {
        bool held[8];
        ReadController(pads[1].controller, held);
        for (int i = 0; i < 8; ++i) secondJoystick[i] = Held(held[i]);
    } else if (pads[1].joystick) {
        // The plain joystick's rule, held as held: buttons 1 and 2 are B and A.
        int32_t x = 0, y = 0;
        uint32_t buttons = 0;
        ReadPlainJoystick(pads[1].joystick, x, y, buttons);
        secondJoystick[kButtonA] = Held(buttons & 2);
        secondJoystick[kButtonB] = Held(buttons & 1);
        secondJoystick[kButtonUp] = Held(y < 300);
        secondJoystick[kButtonDown] = Held(y > 60000);
        secondJoystick[kButtonLeft] = Held(x < 300);
        secondJoystick[kButtonRight] = Held(x > 60000);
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
    // Select and Start from the keyboard, and from a game controller's Back and Start.
    buttons[2] = joystickSource && joySelect ? kPressed : KeyStateOf(keySelect);
    buttons[3] = joystickSource && joyStart ? kPressed : KeyStateOf(keyStart);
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

void SampleSecondJoypadFromSources(uint8_t (&buttons)[8]) {
    const bool padSource = secondJoystickConnected && GamepadIsSource();
    for (int button = 0; button < kJoypadButtons; ++button)
        buttons[button] = padSource ? secondJoystick[button] : KeyStateOf(player2Keys[button]);
}

}  // namespace tp
