#pragma once
// Failures of libcurl calls made on request: the test program is linked with the calls that
// ems-payslips checks wrapped (ld --wrap), so that a test can make the Nth call of one fail the
// way libcurl reports a failure, and see that nothing goes out for it.
#include <string>

namespace ems::test {

// From now on the `nth` call (1 = the next) of `call` fails; "curl_easy_setopt:N" names one
// option of curl_easy_setopt. Reset by clear_curl_faults().
void fail_curl_call(const std::string& call, int nth);
void clear_curl_faults();

} // namespace ems::test
