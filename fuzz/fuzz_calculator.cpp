// The payslip calculator on any key sequence: it must neither crash nor exhaust the stack,
// and whatever it shows must be a whole number or number text that reads back.
#include "data/numtext.h"
#include "payslip/calculator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view keys = "0123456789.+-*/";

bool is_key(char c) {
    return keys.find(c) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Key characters stay as they are, so that the seeds read as expressions; any other byte
    // becomes a key, so that every input is a key sequence the window could build.
    std::string expression(reinterpret_cast<const char*>(data), size);
    for (char& c : expression)
        if (!is_key(c))
            c = keys[static_cast<unsigned char>(c) % keys.size()];
    const auto shown = ems::payslip::evaluate(expression);
    if (!shown)
        return 0;
    if (shown->empty())
        std::abort();
    if (ems::is_whole_number(*shown))
        return 0;
    if (!ems::parse_amount(*shown))
        std::abort(); // a fractional result that is not number text
    return 0;
}
