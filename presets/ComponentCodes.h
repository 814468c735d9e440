#pragma once

#include <cstdint>

/** A component's identity as the Audio Unit registration and a class-info dictionary name it. */
struct ComponentCodes
{
    std::uint32_t type;
    std::uint32_t subtype;
    std::uint32_t manufacturer;
};

/** A four-character code packed big-endian, as Apple's interfaces carry it: "aufx" is 0x61756678. */
constexpr std::uint32_t fourCharCode (const char (&code)[5]) noexcept
{
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
           | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}

/** Vornik's own codes, as the build registers the component: an effect with subtype and
    manufacturer that saved projects depend on. */
ComponentCodes vornikComponentCodes() noexcept;
