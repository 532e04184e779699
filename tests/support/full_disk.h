#pragma once
// Real file-system failures for tests: a small full tmpfs over a directory, and a child process
// whose files cannot grow past a limit or that can open only a few more.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace ems::test {

// A tmpfs of a few pages mounted over `dir`, in a mount namespace of the test process's own so
// nothing outside it sees the mount; unmounted on destruction. It needs the right to mount (root
// or a container that grants it): `reason()` says why it was not mounted.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::filesystem::path dir, size_t bytes = 64 * 1024);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // Takes up every free block, so that the next write fails with "No space left on device".
    void fill();

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
    std::string reason_;
};

// Skips the test, naming why, when the tmpfs could not be mounted.
#define EMS_REQUIRE_TMPFS(fs)                                                                      \
    do {                                                                                           \
        if (!(fs).mounted())                                                                       \
            GTEST_SKIP() << "needs a small tmpfs for a full file system: " << (fs).reason();       \
    } while (0)

// While it lives, files this process writes cannot grow past `limit` bytes (SIGXFSZ ignored, so
// such a write fails with "File too large"); the limit and the signal's handling are restored
// afterwards. For code with widgets, which cannot run in a forked child; CTest runs each test
// in a process of its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(off_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long soft_;
    void (*handler_)(int);
};

// Runs `body` in a forked child whose files cannot grow past `limit` bytes (SIGXFSZ ignored, so
// such a write fails with "File too large") and gives what it returned; an exception in it gives
// "threw: " and its text. Only for code without widgets: the child leaves the window system
// alone and ends with _exit.
std::string in_child_with_file_size_limit(off_t limit, const std::function<std::string()>& body);

// The same in a child that can open only `spare` more files than the test had open.
std::string in_child_with_open_files(int spare, const std::function<std::string()>& body);

} // namespace ems::test
