// One field of the state layout: which member of the machine (or of the
// cartridge, for a mapper's fields) is stored in save states and movies, and
// how. The layout's base and each mapper's record list their fields with
// these, so that writing, checking and reading walk the same description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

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

// A member of Owner of exactly the stored width, either an integer (stored
// little-endian, with the values it may hold; nullptr for any value of its
// width) or a byte array (stored in index order).
template <class Owner>
struct StateField {
    void* (*locate)(Owner& owner);
    uint16_t size;
    bool integer;
    bool isSigned = false;
    StateValueCheck valid = nullptr;
};

namespace state_field {

template <auto Member>
struct MemberOf;
template <class Class, class Type, Type Class::*Member>
struct MemberOf<Member> {
    using Owner = Class;
};

template <auto First, auto... Rest, class Object>
constexpr auto& Reach(Object& object) {
    auto& member = object.*First;
    if constexpr (sizeof...(Rest) == 0) return member;
    else return Reach<Rest...>(member);
}

}  // namespace state_field

// The member at the end of a path of member pointers, from the owner of the
// first: Field<1, &Machine::cpu, &Cpu::a>().
template <std::size_t Width, auto First, auto... Rest>
constexpr auto Field(StateValueCheck valid = nullptr) {
    using Owner = typename state_field::MemberOf<First>::Owner;
    using T = std::remove_reference_t<decltype(state_field::Reach<First, Rest...>(std::declval<Owner&>()))>;
    static_assert(sizeof(T) == Width, "member width differs from its width in the state layout");
    constexpr auto locate = [](Owner& owner) -> void* { return &state_field::Reach<First, Rest...>(owner); };
    if constexpr (std::is_integral_v<T>) {
        return StateField<Owner>{locate, Width, true, std::is_signed_v<T>, valid};
    } else {
        static_assert(std::is_same_v<std::remove_all_extents_t<T>, uint8_t>, "arrays are stored as bytes");
        return StateField<Owner>{locate, Width, false};
    }
}

}  // namespace tp
