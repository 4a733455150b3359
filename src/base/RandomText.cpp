/*
 * Draws bytes from the kernel's generator and turns them into short texts, using one 32-bit number
 * for each character.
 */
#include "base/RandomText.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ov {

bool systemRandomBytes(void* bytes, std::size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    // getrandom() may give fewer bytes than asked or be interrupted by a signal, so the loop
    // carries on behind the bytes already filled.
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string randomIdString(int count) {
    static constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (count <= 0) return {};
    std::vector<std::uint32_t> draws(static_cast<std::size_t>(count));
    if (!systemRandomBytes(draws.data(), draws.size() * sizeof(std::uint32_t))) return {};
    std::string text;
    text.reserve(draws.size());
    // A draw of 60 gives index 1, the character '2'.
    for (const std::uint32_t draw : draws)
        text.push_back(kAlphabet[draw % kAlphabet.size()]);
    return text;
}

}  // namespace ov
