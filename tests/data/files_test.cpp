#include "data/files.h"
#include "workdir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ems;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Files, ReplacesTheTargetWholeWithTheGivenMode) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "slip.txt";
    std::ofstream(target) << "old";
    write_file_atomically(target, "new text\n", private_file_mode);
    EXPECT_EQ(contents(target), "new text\n");
    EXPECT_EQ(mode_of(target), 0600u);
    write_file_atomically(target, "again", 0644);
    EXPECT_EQ(mode_of(target), 0644u);
}

TEST(Files, TemporaryFileIsPrivateAndLockedWhileWrittenAndGoneWhenAbandoned) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "out.xlsx";
    std::ofstream(target) << "earlier";
    fs::path temp;
    {
        PendingFile file(target);
        temp = file.temp_path();
        EXPECT_EQ(temp.parent_path(), target.parent_path());
        EXPECT_EQ(temp.filename().string().rfind(".out.xlsx.", 0), 0u);
        EXPECT_EQ(mode_of(temp), 0600u);
        const int fd = ::open(temp.c_str(), O_RDONLY);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the writer holds the lock";
        ::close(fd);
        file.write("partial");
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(contents(target), "earlier");
}

TEST(Files, StaleSweepRemovesOnlyUnlockedLeftoversOfThatTarget) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "out.xlsx";
    for (const char* name : {".out.xlsx.AbC123", ".other.xlsx.AbC123", ".out.xlsx.toolongname"})
        std::ofstream(work.path() / name) << "left by a killed run";
    PendingFile in_progress(target);
    remove_stale_temporaries(target);
    const auto left = names_in(work.path());
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.AbC123"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".other.xlsx.AbC123"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.toolongname"), 1);
    EXPECT_TRUE(fs::exists(in_progress.temp_path())) << "a write in progress is never touched";
}

TEST(Files, UnwritableDirectoryFailsWithTheSystemsText) {
    ems::test::WorkDir work;
    try {
        write_file_atomically(work.path() / "missing" / "x.txt", "x", private_file_mode);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
}
