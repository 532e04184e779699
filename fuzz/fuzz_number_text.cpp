// Amounts and number text: every finite double written as number text reads back as the same
// double (its sign included), and reading any text either fails cleanly or gives a value
// whose number text reads back as that value.
#include "data/numtext.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void expect_round_trip(double v) {
    if (!std::isfinite(v))
        return;
    const std::string text = ems::number_text(v);
    const auto back = ems::parse_amount(text);
    if (!back || std::memcmp(&*back, &v, sizeof v) != 0)
        std::abort();
    // Rounding to cents never fails on a finite value and keeps it finite.
    if (!std::isfinite(ems::round2(v)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes as a double's bits: every finite double, subnormals included.
    if (size >= sizeof(double)) {
        double bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        expect_round_trip(bits);
    }
    // The whole input as a typed or stored amount.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto amount = ems::parse_amount(text);
    bool threw = false;
    try {
        const double v = ems::to_amount(text);
        if (!amount || std::memcmp(&v, &*amount, sizeof v) != 0)
            std::abort();
    } catch (const std::invalid_argument&) {
        threw = true;
    }
    if (threw != !amount)
        std::abort();
    if (amount)
        expect_round_trip(*amount);
    return 0;
}
