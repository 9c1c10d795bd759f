// One field of the state layout: how a variable is stored in save states and
// movies. The layout's base and each mapper's record list their fields with
// these, so that writing, checking and reading walk the same description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tp {

// What a stored integer may hold: the values a running machine gives it. A
// state with anything else was not written by this program, and running it
// could take the machine where no game can (an address counting past the
// end of int32_t, say), so it is refused.
using StateValueCheck = bool (*)(int32_t value);

template <int32_t Low, int32_t High>
constexpr bool Within(int32_t value) {
    return value >= Low && value <= High;
}

template <int32_t... Values>
constexpr bool OneOf(int32_t value) {
    return ((value == Values) || ...);
}

template <uint32_t Bits>
constexpr bool OnlyBits(int32_t value) {
    return (static_cast<uint32_t>(value) & ~Bits) == 0;
}

template <uint32_t Bits>
constexpr bool WithBits(int32_t value) {
    return (static_cast<uint32_t>(value) & Bits) == Bits;
}

// A stored Boolean: -1 or 0.
constexpr bool StoredFlag(int32_t value) { return value == 0 || value == -1; }

// A variable of exactly the stored width, either an integer (stored
// little-endian, with the values it may hold; nullptr for any value of its
// width) or a byte array (stored in index order).
struct StateField {
    void* data;
    uint16_t size;
    bool integer;
    bool isSigned = false;
    StateValueCheck valid = nullptr;
};

template <std::size_t Width, class T>
constexpr StateField F(T& variable, StateValueCheck valid = nullptr) {
    static_assert(sizeof(T) == Width, "variable width differs from its width in the state layout");
    if constexpr (std::is_integral_v<T>) {
        return {&variable, Width, true, std::is_signed_v<T>, valid};
    } else {
        static_assert(std::is_same_v<std::remove_all_extents_t<T>, uint8_t>, "arrays are stored as bytes");
        return {variable, Width, false};
    }
}

}  // namespace tp
