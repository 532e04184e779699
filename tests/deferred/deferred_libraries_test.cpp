// The program's copies of libzip's, libxlsxwriter's and libcrypto's functions, linked into this
// test as into the program: neither names the libraries, and the first call loads each.
#include "data/sha256.h"

#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const libraries[] = {EMS_LIBZIP_SONAME, EMS_XLSXWRITER_SONAME, EMS_LIBCRYPTO_SONAME};

bool loaded(const char* soname) {
    struct Search {
        const char* soname;
        bool found;
    } search{soname, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            s->found = s->found || fs::path(info->dlpi_name).filename() == s->soname;
            return 0;
        },
        &search);
    return search.found;
}

// Taken before any test runs, whatever their order.
const bool loaded_before_main =
    loaded(EMS_LIBZIP_SONAME) || loaded(EMS_XLSXWRITER_SONAME) || loaded(EMS_LIBCRYPTO_SONAME);

std::string needed_of(const std::string& binary) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("readelf -d '" + binary + "'").c_str(), "r"),
                                            pclose);
    char buffer[4096];
    while (p && std::fgets(buffer, sizeof buffer, p.get()))
        if (std::string line = buffer; line.find("(NEEDED)") != std::string::npos)
            out += line;
    return out;
}

TEST(DeferredLibraries, NeitherTheProgramNorThisTestNamesThemOrLoadsThemAtStart) {
    for (const std::string& binary :
         {std::string(ORVALIS_BINARY), fs::read_symlink("/proc/self/exe").string()}) {
        const std::string needed = needed_of(binary);
        ASSERT_NE(needed.find("libc.so"), std::string::npos) << binary << "\n" << needed;
        for (const char* lib : libraries)
            EXPECT_EQ(needed.find(lib), std::string::npos)
                << binary << " names " << lib
                << ": a function of it that it calls has no line in deferred_libraries.cpp";
    }
    EXPECT_FALSE(loaded_before_main);
}

TEST(DeferredLibraries, EachIsLoadedByTheFirstCallAndServesIt) {
    // FIPS 180-2, appendix B.1.
    EXPECT_EQ(ems::sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(loaded(EMS_LIBCRYPTO_SONAME));

    const fs::path dir =
        fs::temp_directory_path() / ("ems-test-deferred-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string book = (dir / "book.xlsx").string();
    lxw_workbook* wb = workbook_new_opt(book.c_str(), nullptr);
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(wb, nullptr);
    EXPECT_EQ(worksheet_write_string(sheet, 0, 0, "Gaji", nullptr), LXW_NO_ERROR);
    EXPECT_EQ(worksheet_write_number(sheet, 1, 0, 1234.5, nullptr), LXW_NO_ERROR);
    const lxw_error closed = workbook_close(wb);
    ASSERT_EQ(closed, LXW_NO_ERROR) << lxw_strerror(closed);
    EXPECT_TRUE(loaded(EMS_XLSXWRITER_SONAME));

    int error = 0;
    zip_t* archive = zip_open(book.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_GE(zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0), 0);
    zip_discard(archive);
    EXPECT_TRUE(loaded(EMS_LIBZIP_SONAME));
    fs::remove_all(dir);
}

} // namespace
