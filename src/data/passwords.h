#pragma once
// Passwords are stored as Argon2id hashes in libsodium's self-describing text form.
#include <functional>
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

// Verifies a typed password against a hash-form value; sign-in takes one so that tests can
// count the verifications.
using PasswordVerifier = std::function<bool(std::string_view stored_hash, std::string_view typed)>;

// A hash-form value of a random password that was thrown away, made with the same function
// and cost parameters as hash_password. A sign-in with no stored hash to check is verified
// against it, so that it takes as long as one with a hash.
std::string_view dummy_password_hash();

struct PasswordCheck {
    bool matches = false;
    bool plain = false; // the stored value was a plain password, to be rewritten as a hash
};

// Checks a typed password against an account's stored value (null: no such account) with
// exactly one call of `verify`, whatever the stored value: against the stored hash when it is
// one, otherwise against the dummy hash, a plain value then being compared directly.
PasswordCheck check_password(const std::string* stored, std::string_view typed,
                             const PasswordVerifier& verify = verify_password_hash);

// Generates a random password of the given length from an unambiguous alphabet.
std::string random_password(int length = 16);

} // namespace ems
