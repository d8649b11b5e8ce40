#pragma once

#include <cstdint>

// Keys as the platform ports name them. The values are X keysyms; a letter key is its lower-case
// ASCII character ('v').
namespace mivora::keys {

constexpr uint32_t kBackSpace = 0xff08;
constexpr uint32_t kTab = 0xff09;
constexpr uint32_t kReturn = 0xff0d;
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kLeft = 0xff51;
constexpr uint32_t kUp = 0xff52;
constexpr uint32_t kF11 = 0xffc8;

}  // namespace mivora::keys
