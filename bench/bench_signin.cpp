// bench_signin: the time of a sign-in for a known ID (right and wrong password) beside the time
// for an ID that has no account, each the median of 15 sign-ins on a fresh ems.db. The two
// refusals should take the same time, so that the time does not tell which IDs exist; the
// last line shows what the lookup alone costs, with a verifier that does nothing.
#include "app/login.h"
#include "data/db.h"
#include "data/passwords.h"
#include "data/schema.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ems;

namespace {

constexpr int rounds = 15;

double median_ms(const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench-signin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    int rc = 0;
    try {
        schema::create_database(db_file_name, schema::Company{}, "admin", "Administrator",
                                "bench-Password-1");
        const auto check = [](const char* uid, const char* pass, SignIn::Outcome expected) {
            if (sign_in(uid, pass).outcome != expected)
                throw std::runtime_error(std::string("unexpected outcome for ") + uid);
        };
        const double known_right =
            median_ms([&] { check("admin", "bench-Password-1", SignIn::Outcome::Ok); });
        const double known_wrong =
            median_ms([&] { check("admin", "not-the-password", SignIn::Outcome::Invalid); });
        const double unknown =
            median_ms([&] { check("nobody", "not-the-password", SignIn::Outcome::Invalid); });
        const PasswordVerifier nothing = [](std::string_view, std::string_view) { return false; };
        const double lookup_known = median_ms([&] { sign_in("admin", "x", nothing); });
        const double lookup_unknown = median_ms([&] { sign_in("nobody", "x", nothing); });

        std::printf("sign-in, median of %d        known ID     unknown ID\n", rounds);
        std::printf("  wrong password            %8.2f ms  %8.2f ms\n", known_wrong, unknown);
        std::printf("  right password            %8.2f ms\n", known_right);
        std::printf("  lookup without Argon2id   %8.2f ms  %8.2f ms\n", lookup_known,
                    lookup_unknown);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_signin: %s\n", e.what());
        rc = 1;
    }
    fs::current_path(previous);
    fs::remove_all(dir);
    return rc;
}
