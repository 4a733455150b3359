/*
 * Creates and checks bcrypt hashes through the system's crypt library. The finished hash carries
 * its scheme, cost and salt in its own text, so a check needs only that string and the password.
 */
#include "app/sharing/RecoveryPassword.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/RandomText.h"

namespace ov {
namespace {

constexpr int kCost = 10;
constexpr std::size_t kSaltBytes = 16;

/// "$2b$" where the library has it; the hash is the same for every password of UTF-8 text under 72 bytes.
constexpr const char* kScheme = "$2b$";

}  // namespace

std::string hashRecoveryPassword(const std::string& password) {
    unsigned char random[kSaltBytes];
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!systemRandomBytes(random, sizeof random) ||
        !crypt_gensalt_rn(kScheme, kCost, reinterpret_cast<const char*>(random), sizeof random, salt, sizeof salt))
        throw std::runtime_error("bcrypt: can not generate salt");
    // The work area is too large to put on the stack lightly, and make_unique zeroes it as the
    // library expects.
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.c_str(), salt, data.get(), sizeof(crypt_data));
    // Failure can show as null or as a string starting with "*", so both are tested.
    if (!hash || hash[0] == '*') throw std::runtime_error("bcrypt: can not generate hash");
    // The text lies inside `data`; converting it to std::string copies it before that buffer is
    // freed.
    return hash;
}

bool checkRecoveryPassword(const std::string& password, const std::string& hash) {
    if (hash.rfind("$2", 0) != 0) return false;
    auto data = std::make_unique<crypt_data>();
    const char* again = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
    if (!again || again[0] == '*') return false;
    const std::size_t length = std::strlen(again);
    // Equal lengths keep the loop below within both strings.
    if (length != hash.size()) return false;
    // Collects the differing bits of all bytes without leaving early, so the time doesn't tell
    // where the first mismatch is.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(again[i] ^ hash[i]);
    return difference == 0;
}

}  // namespace ov
