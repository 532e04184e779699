#pragma once
// Passwords are stored as Argon2id hashes in libsodium's self-describing text form.
#include <string>
#include <string_view>

namespace ems {

// Hashes a password with a fresh random salt; throws std::runtime_error if out of memory.
std::string hash_password(std::string_view password);

// True when a stored value is in the hash form (as opposed to a plain password from an
// older database).
bool is_password_hash(std::string_view stored);

// Checks a typed password against a stored hash-form value.
bool verify_password_hash(std::string_view stored_hash, std::string_view typed);

// Generates a random password of the given length from an unambiguous alphabet.
std::string random_password(int length = 16);

} // namespace ems
