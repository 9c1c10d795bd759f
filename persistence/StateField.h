// One field of the state layout: how a variable is stored in save states and
// movies. The layout's base and each mapper's record list their fields with
// these, so that writing and reading walk the same description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tp {

// A variable of exactly the stored width, either an integer (stored
// little-endian) or a byte array (stored in index order). An integer may
// carry the range that every saved machine keeps; a value outside it would
// hang or break the machine, so such a state is refused.
struct StateField {
    void* data;
    uint16_t size;
    bool integer;
    bool ranged = false;
    int32_t low = 0;
    int32_t high = 0;
};

template <std::size_t Width, class T>
constexpr StateField F(T& variable) {
    static_assert(sizeof(T) == Width, "variable width differs from its width in the state layout");
    if constexpr (std::is_integral_v<T>) {
        return {&variable, Width, true};
    } else {
        static_assert(std::is_same_v<std::remove_all_extents_t<T>, uint8_t>, "arrays are stored as bytes");
        return {variable, Width, false};
    }
}

template <std::size_t Width, class T>
constexpr StateField Ranged(T& variable, int32_t low, int32_t high) {
    static_assert(Width == 4 && std::is_integral_v<T> && std::is_signed_v<T>, "ranges are for signed 32-bit fields");
    StateField field = F<Width>(variable);
    field.ranged = true;
    field.low = low;
    field.high = high;
    return field;
}

}  // namespace tp
