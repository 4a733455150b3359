#pragma once

#include <string>

namespace ov {

/// The bcrypt hash of a collection's recovery password: a new salt of cost 10 from 16 bytes of the system's random
/// generator, then the hash of the password's UTF-8 text. Throws std::runtime_error "bcrypt: can not generate salt"
/// or "bcrypt: can not generate hash" when either can't be made.
std::string hashRecoveryPassword(const std::string& password);

/// Whether the password hashes, with `hash` as the setting, to `hash` itself; the two are compared in constant
/// time. False for a hash that is no bcrypt hash.
bool checkRecoveryPassword(const std::string& password, const std::string& hash);

}  // namespace ov
