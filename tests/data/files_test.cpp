#include "data/files.h"
#include "full_disk.h"
#include "workdir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace ems;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using ems::test::names_in;

} // namespace

TEST(Files, ReplacesTheTargetWholeWithTheGivenMode) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "slip.txt";
    std::ofstream(target) << "old";
    write_file_atomically(target, "new text\n", private_file_mode);
    EXPECT_EQ(contents(target), "new text\n");
    EXPECT_EQ(ems::test::file_mode(target), 0600u);
    write_file_atomically(target, "again", 0644);
    EXPECT_EQ(ems::test::file_mode(target), 0644u);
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
        EXPECT_EQ(ems::test::file_mode(temp), 0600u);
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
    // A killed run's scratch directory, with what a library had named in it.
    fs::create_directories(work.path() / ".out.xlsx.Dir123" / "deeper");
    std::ofstream(work.path() / ".out.xlsx.Dir123" / "tmp.IZztkKKC7q") << "scratch";
    std::ofstream(work.path() / ".out.xlsx.Dir123" / "deeper" / "part") << "scratch";
    // A link of the leftover's shape is not a leftover, and what it points to is never entered.
    fs::create_directories(work.path() / "kept");
    std::ofstream(work.path() / "kept" / "file") << "the user's";
    fs::create_directory_symlink(work.path() / "kept", work.path() / ".out.xlsx.Link12");
    PendingFile in_progress(target);
    PendingDirectory scratch_in_progress(target);
    std::ofstream(scratch_in_progress.path() / "tmp.AAAAAAAAAA") << "in use";
    remove_stale_temporaries(target);
    const auto left = names_in(work.path());
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.AbC123"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.Dir123"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".other.xlsx.AbC123"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.toolongname"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".out.xlsx.Link12"), 1);
    EXPECT_TRUE(fs::exists(work.path() / "kept" / "file"));
    EXPECT_TRUE(fs::exists(in_progress.temp_path())) << "a write in progress is never touched";
    EXPECT_TRUE(fs::exists(scratch_in_progress.path() / "tmp.AAAAAAAAAA"));
}

TEST(Files, ScratchDirectoryIsPrivateLockedAndGoneWithItsContent) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "out.xlsx";
    fs::path dir;
    {
        PendingDirectory scratch(target);
        dir = scratch.path();
        EXPECT_EQ(dir.parent_path(), target.parent_path());
        EXPECT_EQ(dir.filename().string().rfind(".out.xlsx.", 0), 0u);
        EXPECT_EQ(dir.filename().string().size(), std::string(".out.xlsx.XXXXXX").size());
        EXPECT_EQ(ems::test::file_mode(dir), 0700u);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the writer holds the lock";
        ::close(fd);
        fs::create_directories(dir / "sub");
        std::ofstream(dir / "sub" / "part") << "scratch";
    }
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(names_in(work.path()),
              (std::vector<std::string>{"Salary_receipt", "ems.db", "images"}));
}

TEST(Files, UnwritableDirectoryFailsWithTheSystemsText) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "missing" / "x.txt";
    try {
        write_file_atomically(target, "x", private_file_mode);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), target.string() + ": No such file or directory");
    }
}

// A write that does not fit fails at once with the system's reason, naming the target; the
// target keeps its old content and no temporary file stays.
TEST(Files, FileSizeLimitFailsTheWriteAndKeepsTheTarget) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / "slip.txt";
    std::ofstream(target) << "old slip";
    const std::string result = ems::test::in_child_with_file_size_limit(100, [&] {
        write_file_atomically(target, std::string(1000, 'n'), private_file_mode);
        return std::string("written");
    });
    EXPECT_EQ(result, "threw: " + target.string() + ": File too large");
    EXPECT_EQ(contents(target), "old slip");
    EXPECT_EQ(names_in(work.path()),
              (std::vector<std::string>{"Salary_receipt", "ems.db", "images", "slip.txt"}));
}

TEST(Files, FullFileSystemFailsWithNoSpaceAndKeepsTheTarget) {
    ems::test::WorkDir work;
    fs::create_directories(work.path() / "full");
    ems::test::SmallTmpfs disk(work.path() / "full");
    EMS_REQUIRE_TMPFS(disk);
    const fs::path target = work.path() / "full" / "slip.txt";
    std::ofstream(target) << "old slip";
    disk.fill();
    // A small text, which a buffered writer would have held back until its close.
    for (const std::string& text : {std::string("new"), std::string(100000, 'n')}) {
        try {
            write_file_atomically(target, text, private_file_mode);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), target.string() + ": No space left on device");
        }
        EXPECT_EQ(contents(target), "old slip");
    }
    EXPECT_EQ(names_in(work.path() / "full"), (std::vector<std::string>{".filler", "slip.txt"}));
}

// A new file under a name no other file has: never one that exists, never a part of one.
TEST(Files, NewFileGetsANameOfItsOwn) {
    ems::test::WorkDir work;
    const fs::path a =
        write_new_file(work.path(), "payslip-", ".txt", "first\n", private_file_mode);
    const fs::path b =
        write_new_file(work.path(), "payslip-", ".txt", "second\n", private_file_mode);
    EXPECT_NE(a, b);
    for (const auto& [p, text] : {std::pair{a, "first\n"}, std::pair{b, "second\n"}}) {
        EXPECT_EQ(p.parent_path(), work.path());
        const std::string name = p.filename().string();
        EXPECT_EQ(name.rfind("payslip-", 0), 0u) << name;
        EXPECT_EQ(p.extension(), ".txt");
        EXPECT_EQ(name.size(), std::string("payslip-XXXXXX.txt").size()) << name;
        EXPECT_EQ(contents(p), text);
        EXPECT_EQ(ems::test::file_mode(p), 0600u);
    }
    const std::string result = ems::test::in_child_with_file_size_limit(10, [&] {
        return write_new_file(work.path(), "payslip-", ".txt", std::string(100, 'x'),
                              private_file_mode)
            .string();
    });
    EXPECT_EQ(result.rfind("threw: ", 0), 0u) << result;
    EXPECT_EQ(names_in(work.path()).size(), 5u) << "nothing left by the failed one";
}

// The temporary name is longer than the target's: a target of the longest allowed name still
// gets one.
TEST(Files, LongestTargetNameStillGetsATemporaryFile) {
    ems::test::WorkDir work;
    const fs::path target = work.path() / (std::string(251, 'n') + ".txt");
    std::ofstream(work.path() / (".nnn" + std::string(240, 'n') + ".AbC123")) << "other";
    write_file_atomically(target, "long", private_file_mode);
    EXPECT_EQ(contents(target), "long");
    remove_stale_temporaries(target);
    EXPECT_EQ(names_in(work.path()).size(), 5u);
}

// Files put in place one by one, the directories synced once at the end.
class PlacedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        observe_directory_syncs([this](const fs::path& dir) {
            std::lock_guard<std::mutex> hold(lock);
            synced.push_back(dir);
            return dir == failing ? EIO : 0;
        });
    }
    void TearDown() override { observe_directory_syncs({}); }
    std::vector<fs::path> syncs() {
        std::lock_guard<std::mutex> hold(lock);
        return synced;
    }
    ems::test::WorkDir work;
    std::mutex lock;
    std::vector<fs::path> synced;
    fs::path failing; // a directory whose sync fails as on a failing disk
};

TEST_F(PlacedFilesTest, EachFileIsInPlaceWholeAtOnceAndEachDirectorySyncedOnceAfterAll) {
    const fs::path a = work.path() / "a", b = work.path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    std::ofstream(a / "E1.pdf") << "last month's";
    std::vector<std::pair<fs::path, std::string>> files = {
        {a / "E1.pdf", "slip one"}, {a / "E2.pdf", "slip two"}, {b / "E3.pdf", "slip three"}};
    {
        PlacedFiles placed(private_file_mode);
        for (const auto& [target, text] : files) {
            placed.put(target, text);
            EXPECT_EQ(contents(target), text) << "renamed into place at once";
            EXPECT_EQ(ems::test::file_mode(target), 0600u);
        }
        EXPECT_TRUE(syncs().empty()) << "no directory is synced per file";
        EXPECT_EQ(names_in(a), (std::vector<std::string>{"E1.pdf", "E2.pdf"}));
        placed.sync();
        auto once = syncs();
        std::sort(once.begin(), once.end());
        EXPECT_EQ(once, (std::vector<fs::path>{a, b}));
        placed.sync();
        EXPECT_EQ(syncs().size(), 2u) << "nothing renamed since, nothing to sync";
        placed.put(b / "E4.pdf", "slip four");
    }
    EXPECT_EQ(syncs().size(), 3u) << "what sync() was not called for is synced on the way out";
    EXPECT_EQ(syncs().back(), b);
}

TEST_F(PlacedFilesTest, AFileThatCannotBeWrittenChangesNothingAndNamesItsTarget) {
    const fs::path taken = work.path() / "E1.pdf";
    fs::create_directories(taken / "inside"); // a directory where the file would go
    PlacedFiles placed(private_file_mode);
    const std::vector<fs::path> targets = {work.path() / "missing" / "E2.pdf", taken};
    for (const fs::path& target : targets) {
        try {
            placed.put(target, "slip");
            ADD_FAILURE() << target << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(target.string() + ": ", 0), 0u) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(names_in(work.path()),
              (std::vector<std::string>{"E1.pdf", "Salary_receipt", "ems.db", "images"}))
        << "no temporary file stays";
    placed.sync();
    EXPECT_TRUE(syncs().empty()) << "nothing was renamed";
}

// A directory whose sync fails is named with the system's words; the others are synced all the
// same, and the failure is not reported again on the way out.
TEST_F(PlacedFilesTest, AFailedDirectorySyncIsReportedAndTheOthersStillSynced) {
    const fs::path a = work.path() / "a", b = work.path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    failing = a;
    {
        PlacedFiles placed(private_file_mode);
        placed.put(a / "E1.pdf", "one");
        placed.put(b / "E2.pdf", "two");
        try {
            placed.sync();
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), a.string() + ": Input/output error");
        }
        auto tried = syncs();
        std::sort(tried.begin(), tried.end());
        EXPECT_EQ(tried, (std::vector<fs::path>{a, b}));
    }
    EXPECT_EQ(syncs().size(), 2u);
}

// A month's slips for thousands of employees: no descriptor is held from one file to the next,
// so the run never meets the limit of open files, on one thread or several.
TEST_F(PlacedFilesTest, ManyMoreFilesThanTheOpenFileLimitAllGoInPlace) {
    const fs::path out = work.path() / "out";
    fs::create_directories(out);
    constexpr int files = 300, threads = 4;
    const std::string result = ems::test::in_child_with_open_files(threads + 2, [&] {
        PlacedFiles placed(private_file_mode);
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::string failure;
        std::mutex failure_lock;
        auto work_on = [&] {
            for (int i; !failed && (i = next++) < files;) {
                try {
                    placed.put(out / ("E" + std::to_string(i) + ".pdf"),
                               "slip " + std::to_string(i));
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> hold(failure_lock);
                    failed = true;
                    failure = e.what();
                }
            }
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work_on);
        for (auto& t : pool)
            t.join();
        if (failed)
            return "failed: " + failure;
        placed.sync();
        return std::string("written");
    });
    EXPECT_EQ(result, "written");
    const auto names = names_in(out);
    ASSERT_EQ(names.size(), static_cast<size_t>(files));
    for (int i : {0, 137, files - 1})
        EXPECT_EQ(contents(out / ("E" + std::to_string(i) + ".pdf")), "slip " + std::to_string(i));
}
