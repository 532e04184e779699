#include "curl_faults.h"

#include <curl/curl.h>

#include <cstdarg>
#include <map>
#include <mutex>

namespace ems::test {

namespace {

std::mutex faults_lock;
std::map<std::string, int> countdown; // calls left before the one that fails

// Whether this call of `name` is the one asked to fail.
bool fails(const std::string& name) {
    std::lock_guard<std::mutex> hold(faults_lock);
    auto it = countdown.find(name);
    if (it == countdown.end())
        return false;
    if (--it->second > 0)
        return false;
    countdown.erase(it);
    return true;
}

} // namespace

void fail_curl_call(const std::string& call, int nth) {
    std::lock_guard<std::mutex> hold(faults_lock);
    countdown[call] = nth;
}

void clear_curl_faults() {
    std::lock_guard<std::mutex> hold(faults_lock);
    countdown.clear();
}

} // namespace ems::test

using ems::test::fails;

extern "C" {

CURLcode __real_curl_global_init(long flags);
CURLcode __wrap_curl_global_init(long flags) {
    if (fails("curl_global_init"))
        return CURLE_FAILED_INIT;
    return __real_curl_global_init(flags);
}

CURLcode __real_curl_mime_data(curl_mimepart* part, const char* data, size_t size);
CURLcode __wrap_curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
    if (fails("curl_mime_data"))
        return CURLE_OUT_OF_MEMORY;
    return __real_curl_mime_data(part, data, size);
}

CURLcode __real_curl_mime_filename(curl_mimepart* part, const char* name);
CURLcode __wrap_curl_mime_filename(curl_mimepart* part, const char* name) {
    if (fails("curl_mime_filename"))
        return CURLE_OUT_OF_MEMORY;
    return __real_curl_mime_filename(part, name);
}

// One value follows the option; its type is given by the option's range, as libcurl reads it.
CURLcode __real_curl_easy_setopt(CURL* curl, CURLoption option, ...);
CURLcode __wrap_curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (fails("curl_easy_setopt:" + std::to_string(static_cast<int>(option))))
        return CURLE_OUT_OF_MEMORY;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long v = va_arg(args, long);
        rc = __real_curl_easy_setopt(curl, option, v);
    } else if (option < CURLOPTTYPE_OFF_T || option >= CURLOPTTYPE_BLOB) {
        void* v = va_arg(args, void*);
        rc = __real_curl_easy_setopt(curl, option, v);
    } else {
        const curl_off_t v = va_arg(args, curl_off_t);
        rc = __real_curl_easy_setopt(curl, option, v);
    }
    va_end(args);
    return rc;
}
}
