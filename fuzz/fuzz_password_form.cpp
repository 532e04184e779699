// Telling a stored hash from a plain password of an older database, and the sign-in check
// built on it: for any stored value, exactly one verification runs, against the stored value
// when it is in the hash form and against the dummy hash otherwise; a plain value matches only
// the same text. The verifier here only records its calls: hashing is not what is fuzzed.
#include "data/passwords.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the stored value; its first half also serves as the typed password.
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const std::string typed = stored.substr(0, size / 2);
    const bool hash_form = ems::is_password_hash(stored);
    if (hash_form && stored.size() >= crypto_pwhash_STRBYTES)
        std::abort();

    int calls = 0;
    std::string verified;
    const ems::PasswordVerifier counting = [&](std::string_view h, std::string_view) {
        ++calls;
        verified = h;
        return true;
    };
    const ems::PasswordCheck check = ems::check_password(&stored, typed, counting);
    if (calls != 1)
        std::abort();
    if (hash_form) {
        if (verified != stored || check.plain || !check.matches)
            std::abort();
    } else if (verified != ems::dummy_password_hash() || !check.plain ||
               check.matches != (stored == typed)) {
        std::abort();
    }

    calls = 0;
    const ems::PasswordCheck unknown = ems::check_password(nullptr, stored, counting);
    if (calls != 1 || verified != ems::dummy_password_hash() || unknown.matches || unknown.plain)
        std::abort();

    // A value that is not in the hash form is never handed to the real verifier.
    if (!hash_form && ems::verify_password_hash(stored, typed))
        std::abort();
    return 0;
}
