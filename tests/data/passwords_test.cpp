#include "data/passwords.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

namespace ems {
namespace {

// "m=65536,t=2,p=1" of "$argon2id$v=19$m=65536,t=2,p=1$salt$digest".
std::string parameters_of(const std::string& hash) {
    const size_t start = hash.find("$m=");
    return hash.substr(start + 1, hash.find('$', start + 1) - start - 1);
}

unsigned long long parameter(const std::string& params, const std::string& key) {
    const size_t at = params.find(key + "=");
    return std::stoull(params.substr(at + key.size() + 1));
}

TEST(PasswordHash, CostIsAtLeastLibsodiumsInteractiveLimits) {
    const std::string hash = hash_password("correct horse");
    ASSERT_TRUE(is_password_hash(hash));
    const std::string params = parameters_of(hash);
    EXPECT_GE(parameter(params, "m") * 1024, crypto_pwhash_MEMLIMIT_INTERACTIVE) << params;
    EXPECT_GE(parameter(params, "t"), crypto_pwhash_OPSLIMIT_INTERACTIVE) << params;
    EXPECT_TRUE(verify_password_hash(hash, "correct horse"));
    EXPECT_FALSE(verify_password_hash(hash, "correct horse "));
}

TEST(PasswordHash, DummyHashIsMadeLikeARealOne) {
    // The same function and cost, so that verifying against it takes as long.
    const std::string dummy(dummy_password_hash());
    ASSERT_TRUE(is_password_hash(dummy));
    EXPECT_EQ(dummy.substr(0, dummy.find("$m=")), hash_password("x").substr(0, dummy.find("$m=")));
    EXPECT_EQ(parameters_of(dummy), parameters_of(hash_password("x")));
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(dummy.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    EXPECT_FALSE(verify_password_hash(dummy, ""));
}

TEST(PasswordCheck, EveryStoredFormTakesExactlyOneVerification) {
    const std::string hash = hash_password("pw-1");
    struct Case {
        const char* name;
        std::optional<std::string> stored; // nothing: no such account
        const char* typed;
        bool matches;
        bool plain;
        bool against_stored; // else against the dummy hash
    };
    const std::vector<Case> cases = {
        {"hash, right password", hash, "pw-1", true, false, true},
        {"hash, wrong password", hash, "pw-2", false, false, true},
        {"plain, same text", std::string("old-plain"), "old-plain", true, true, false},
        {"plain, other text", std::string("old-plain"), "old-plai", false, true, false},
        {"plain, empty", std::string(), "x", false, true, false},
        {"no account", std::nullopt, "pw-1", false, false, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        std::string against;
        const PasswordVerifier counting = [&](std::string_view h, std::string_view t) {
            ++calls;
            against = h;
            return verify_password_hash(h, t);
        };
        const PasswordCheck r = check_password(c.stored ? &*c.stored : nullptr, c.typed, counting);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(against, c.against_stored ? *c.stored : std::string(dummy_password_hash()))
            << c.name;
        EXPECT_EQ(r.matches, c.matches) << c.name;
        EXPECT_EQ(r.plain, c.plain) << c.name;
    }
}

} // namespace
} // namespace ems
