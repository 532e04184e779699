// The program's own copies of the functions it calls in libzip, libxlsxwriter and libcrypto:
// each loads its library the first time it is called and goes on in the library's function.
// Only the backup, the spreadsheets and the audit trail's hashes use them, all after sign-in,
// so the start-up does not map, relocate and search those libraries and what they bring (bzip2,
// minizip). Linked into the program alone, with --as-needed, which then leaves the three off
// its list of libraries; the tools and the tests link the libraries themselves.
//
// A function of these libraries that the program starts calling needs its line here, or the
// library is back on the program's list (DeferredLibraries tests read the list).
#include <dlfcn.h>
#include <openssl/evp.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

void* library(const char* soname) {
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    const std::lock_guard lock(mutex);
    void*& handle = opened[soname];
    if (!handle) {
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL); // stays loaded for the rest of the run
        if (!handle)
            throw std::runtime_error(std::string(soname) + " could not be loaded: " + dlerror());
    }
    return handle;
}

void* symbol(const char* soname, const char* name) {
    void* f = dlsym(library(soname), name);
    if (!f)
        throw std::runtime_error(std::string(name) + " is missing from " + soname);
    return f;
}

} // namespace

// The header's own declaration gives the type, so a parameter list that differs from the
// library's does not compile.
#define EMS_DEFERRED(soname, result, name, parameters, arguments)                                  \
    result name parameters {                                                                       \
        static const auto f = reinterpret_cast<decltype(&name)>(symbol(soname, #name));            \
        return f arguments;                                                                        \
    }

#define ZIP(result, name, parameters, arguments)                                                   \
    EMS_DEFERRED(EMS_LIBZIP_SONAME, result, name, parameters, arguments)
#define XLSX(result, name, parameters, arguments)                                                  \
    EMS_DEFERRED(EMS_XLSXWRITER_SONAME, result, name, parameters, arguments)
#define CRYPTO(result, name, parameters, arguments)                                                \
    EMS_DEFERRED(EMS_LIBCRYPTO_SONAME, result, name, parameters, arguments)

extern "C" {

ZIP(int, zip_close, (zip_t * a), (a))
ZIP(int, zip_delete, (zip_t * a, zip_uint64_t b), (a, b))
ZIP(void, zip_discard, (zip_t * a), (a))
ZIP(void, zip_error_fini, (zip_error_t * a), (a))
ZIP(void, zip_error_init, (zip_error_t * a), (a))
ZIP(void, zip_error_init_with_code, (zip_error_t * a, int b), (a, b))
ZIP(void, zip_error_set, (zip_error_t * a, int b, int c), (a, b, c))
ZIP(const char*, zip_error_strerror, (zip_error_t * a), (a))
ZIP(zip_int64_t, zip_error_to_data, (const zip_error_t* a, void* b, zip_uint64_t c), (a, b, c))
ZIP(int, zip_fclose, (zip_file_t * a), (a))
ZIP(zip_int64_t, zip_file_add, (zip_t * a, const char* b, zip_source_t* c, zip_flags_t d),
    (a, b, c, d))
ZIP(int, zip_file_get_external_attributes,
    (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t* d, zip_uint32_t* e), (a, b, c, d, e))
ZIP(int, zip_file_replace, (zip_t * a, zip_uint64_t b, zip_source_t* c, zip_flags_t d),
    (a, b, c, d))
ZIP(int, zip_file_set_external_attributes,
    (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t d, zip_uint32_t e), (a, b, c, d, e))
ZIP(const char*, zip_file_strerror, (zip_file_t * a), (a))
ZIP(zip_file_t*, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
ZIP(zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c), (a, b, c))
ZIP(const char*, zip_get_archive_comment, (zip_t * a, int* b, zip_flags_t c), (a, b, c))
ZIP(const char*, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
ZIP(zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
ZIP(zip_int64_t, zip_name_locate, (zip_t * a, const char* b, zip_flags_t c), (a, b, c))
ZIP(zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
ZIP(zip_t*, zip_open_from_source, (zip_source_t * a, int b, zip_error_t* c), (a, b, c))
ZIP(int, zip_set_archive_comment, (zip_t * a, const char* b, zip_uint16_t c), (a, b, c))
ZIP(int, zip_set_file_compression, (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d),
    (a, b, c, d))
ZIP(zip_source_t*, zip_source_buffer, (zip_t * a, const void* b, zip_uint64_t c, int d),
    (a, b, c, d))
ZIP(zip_source_t*, zip_source_buffer_create, (const void* a, zip_uint64_t b, int c, zip_error_t* d),
    (a, b, c, d))
ZIP(int, zip_source_close, (zip_source_t * a), (a))
ZIP(zip_error_t*, zip_source_error, (zip_source_t * a), (a))
ZIP(void, zip_source_free, (zip_source_t * a), (a))
ZIP(zip_source_t*, zip_source_function, (zip_t * a, zip_source_callback b, void* c), (a, b, c))
ZIP(zip_source_t*, zip_source_function_create, (zip_source_callback a, void* b, zip_error_t* c),
    (a, b, c))
ZIP(void, zip_source_keep, (zip_source_t * a), (a))
ZIP(int, zip_source_open, (zip_source_t * a), (a))
ZIP(zip_int64_t, zip_source_read, (zip_source_t * a, void* b, zip_uint64_t c), (a, b, c))
ZIP(int, zip_source_stat, (zip_source_t * a, zip_stat_t* b), (a, b))
ZIP(int, zip_stat_index, (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
ZIP(void, zip_stat_init, (zip_stat_t * a), (a))
ZIP(const char*, zip_strerror, (zip_t * a), (a))

XLSX(void, format_set_num_format, (lxw_format * a, const char* b), (a, b))
XLSX(char*, lxw_strerror, (lxw_error a), (a))
XLSX(lxw_format*, workbook_add_format, (lxw_workbook * a), (a))
XLSX(lxw_worksheet*, workbook_add_worksheet, (lxw_workbook * a, const char* b), (a, b))
XLSX(lxw_error, workbook_close, (lxw_workbook * a), (a))
XLSX(lxw_workbook*, workbook_new_opt, (const char* a, lxw_workbook_options* b), (a, b))
XLSX(lxw_error, worksheet_write_number,
     (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, double d, lxw_format* e), (a, b, c, d, e))
XLSX(lxw_error, worksheet_write_string,
     (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, const char* d, lxw_format* e), (a, b, c, d, e))

CRYPTO(int, EVP_DigestFinal_ex, (EVP_MD_CTX * a, unsigned char* b, unsigned int* c), (a, b, c))
CRYPTO(int, EVP_DigestInit_ex, (EVP_MD_CTX * a, const EVP_MD* b, ENGINE* c), (a, b, c))
CRYPTO(int, EVP_DigestUpdate, (EVP_MD_CTX * a, const void* b, size_t c), (a, b, c))
CRYPTO(void, EVP_MD_CTX_free, (EVP_MD_CTX * a), (a))
CRYPTO(EVP_MD_CTX*, EVP_MD_CTX_new, (), ())
CRYPTO(EVP_MD*, EVP_MD_fetch, (OSSL_LIB_CTX * a, const char* b, const char* c), (a, b, c))

} // extern "C"
