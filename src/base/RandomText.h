#pragma once

#include <cstddef>
#include <string>

namespace ov {

/// Fills `size` bytes from the system's random generator; false when it can't give them.
bool systemRandomBytes(void* bytes, std::size_t size);

/// A text of `count` characters, each drawn from "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" (no 0,
/// I or O, which read alike) by a uniform random number from the system's generator modulo 59. Empty when the
/// generator gives nothing.
std::string randomIdString(int count);

}  // namespace ov
