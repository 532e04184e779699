#include "full_disk.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace ems::test {

namespace fs = std::filesystem;

namespace {

// Moves the process into a mount namespace of its own whose mounts do not propagate back, once.
// Gives the reason when it cannot.
std::string own_mount_namespace() {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    return {};
}

} // namespace

SmallTmpfs::SmallTmpfs(fs::path dir, size_t bytes) : dir_(std::move(dir)) {
    static const std::string namespace_error = own_mount_namespace();
    if (!namespace_error.empty()) {
        reason_ = namespace_error;
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("ems-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = "mount -t tmpfs " + dir_.string() + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_)
        ::umount2(dir_.c_str(), MNT_DETACH);
}

void SmallTmpfs::fill() {
    const int fd =
        ::open((dir_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot fill " + dir_.string() + ": " + std::strerror(errno));
    const std::string block(4096, 'f');
    // Whole blocks first, then single bytes for what is left of the last one.
    for (size_t chunk : {block.size(), size_t{1}})
        while (::write(fd, block.data(), chunk) > 0) {
        }
    ::close(fd);
}

FileSizeLimit::FileSizeLimit(off_t limit) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_FSIZE, &rl) != 0)
        throw std::runtime_error(std::string("getrlimit: ") + std::strerror(errno));
    soft_ = rl.rlim_cur;
    rl.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
        throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit rl{};
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = static_cast<rlim_t>(soft_);
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::signal(SIGXFSZ, handler_);
}

namespace {

// Runs `body` in a forked child under `limit` of `resource`, as the two below describe.
std::string in_child_with_limit(int resource, rlim_t limit,
                                const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        std::string result;
        if (::setrlimit(resource, &rl) != 0) {
            result = std::string("setrlimit: ") + std::strerror(errno);
        } else {
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("threw: ") + e.what();
            }
        }
        const char* p = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(out[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "child ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

} // namespace

std::string in_child_with_file_size_limit(off_t limit, const std::function<std::string()>& body) {
    return in_child_with_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limit), body);
}

std::string in_child_with_open_files(int spare, const std::function<std::string()>& body) {
    // Descriptors are numbered from the lowest free one: the limit counts from the highest
    // already open, so that exactly `spare` more can be opened.
    int highest = 2;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(e.path().filename().string()));
    // The pipe to the child takes two more, and the child closes one of them.
    return in_child_with_limit(RLIMIT_NOFILE, static_cast<rlim_t>(highest + 2 + spare), [&] {
        // The free numbers below the highest (a harness may have left a high one open) are
        // taken first, so that they do not count as spare.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            if (fd > highest) {
                ::close(fd);
                break;
            }
        }
        return body();
    });
}

} // namespace ems::test
