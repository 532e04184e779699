#include "data/passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace ems {

namespace {

void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

constexpr std::string_view argon2id_prefix = "$argon2id$";

} // namespace

std::string hash_password(std::string_view password) {
    ensure_sodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return out;
}

bool is_password_hash(std::string_view stored) {
    return stored.substr(0, argon2id_prefix.size()) == argon2id_prefix &&
           stored.size() < crypto_pwhash_STRBYTES;
}

bool verify_password_hash(std::string_view stored_hash, std::string_view typed) {
    ensure_sodium();
    if (!is_password_hash(stored_hash))
        return false;
    std::string stored(stored_hash); // needs a terminated string
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

std::string_view dummy_password_hash() {
    return "$argon2id$v=19$m=65536,t=2,p=1$yv897qrptxfz86OVdAL6NQ$"
           "V++9H+6li8efUHkWDcQJU3sNG9OCoaksZsnRQ915IRE";
}

PasswordCheck check_password(const std::string* stored, std::string_view typed,
                             const PasswordVerifier& verify) {
    if (stored && is_password_hash(*stored))
        return {verify(*stored, typed), false};
    // No hash to check: spend the same time on the dummy, whose outcome does not count.
    (void)verify(dummy_password_hash(), typed);
    if (!stored)
        return {};
    ensure_sodium();
    const bool equal = stored->size() == typed.size() &&
                       sodium_memcmp(stored->data(), typed.data(), typed.size()) == 0;
    return {equal, true};
}

std::string random_password(int length) {
    ensure_sodium();
    static constexpr std::string_view alphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::string out;
    for (int i = 0; i < length; ++i)
        out += alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))];
    return out;
}

} // namespace ems
