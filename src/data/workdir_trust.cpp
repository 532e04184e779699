#include "data/workdir_trust.h"

#include "data/db.h"
#include "data/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace ems {

namespace {

std::mutex probe_mutex;
FileSystemTypeProbe probe;

std::optional<long> statfs_type(const std::filesystem::path& p) {
    struct statfs st {};
    if (::statfs(p.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<long>(st.f_type);
}

// Nothing when `p` is absent and may be, the notice when it was tightened, "" when it was fine.
std::string secure(const std::filesystem::path& p, bool must_exist) {
    // Examined and changed through one descriptor, so that a name swapped in between is not
    // what gets changed. O_NONBLOCK: a FIFO put in place of a file must not stop the start.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT && !must_exist)
            return {};
        throw UntrustedWorkdir(p.string() + " cannot be examined: " + std::strerror(errno));
    }
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    const int err = errno;
    auto close_fd = [fd] { ::close(fd); };
    if (!examined) {
        close_fd();
        throw UntrustedWorkdir(p.string() + " cannot be examined: " + std::strerror(err));
    }
    if (st.st_uid != ::geteuid()) {
        close_fd();
        throw UntrustedWorkdir(p.string() + " belongs to another user (uid " +
                               std::to_string(st.st_uid) +
                               "), who could change the payroll in it; only a working directory, "
                               "ems.db and settings.ini of your own are used");
    }
    const mode_t others_write = S_IWGRP | S_IWOTH;
    if ((st.st_mode & others_write) == 0) {
        close_fd();
        return {};
    }
    const bool changed = ::fchmod(fd, st.st_mode & 07777 & ~others_write) == 0;
    const int chmod_err = errno;
    close_fd();
    if (!changed)
        throw UntrustedWorkdir(p.string() +
                               " can be changed by other users and could not be "
                               "made writable by its owner only: " +
                               std::strerror(chmod_err));
    return p.string() + " could be changed by other users; it is now writable by its owner only "
                        "(chmod go-w)";
}

} // namespace

void set_file_system_type_probe(FileSystemTypeProbe p) {
    std::lock_guard<std::mutex> g(probe_mutex);
    probe = std::move(p);
}

std::optional<std::string> network_file_system(long f_type) {
    // The magic numbers of linux/magic.h (and fs/smb's own for SMB2).
    switch (static_cast<unsigned long>(f_type) & 0xffffffffUL) {
    case 0x6969UL:
        return "NFS";
    case 0x517BUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL:
        return "SMB/CIFS";
    case 0x00C36400UL:
        return "Ceph";
    case 0x5346414FUL:
        return "AFS";
    case 0x01021997UL:
        return "9P";
    default:
        return std::nullopt;
    }
}

void refuse_network_file_system(const std::filesystem::path& dir) {
    std::filesystem::path at = std::filesystem::absolute(dir);
    std::error_code ec;
    while (!std::filesystem::exists(at, ec) && at.has_relative_path())
        at = at.parent_path();
    std::optional<long> type;
    {
        std::lock_guard<std::mutex> g(probe_mutex);
        type = probe ? probe(at) : statfs_type(at);
    }
    if (!type)
        return;
    if (const auto name = network_file_system(*type))
        throw NetworkWorkdir(
            dir.string() + " is on a network file system (" + *name +
            "); the working directory must be on this computer's own disk: the database is "
            "shared between the program's windows and tools through memory of one machine, "
            "and is not safe on a share (see \"Where the working directory may live\" in the "
            "guide, docs/guide.md)");
}

std::vector<std::string> secure_working_directory(const std::filesystem::path& dir) {
    refuse_network_file_system(dir);
    std::vector<std::string> notices;
    const std::filesystem::path db = dir / db_file_name;
    for (const auto& [p, must_exist] :
         {std::pair{dir, true}, std::pair{db, false},
          std::pair{std::filesystem::path(db.string() + "-wal"), false},
          std::pair{std::filesystem::path(db.string() + "-shm"), false},
          std::pair{dir / settings_file_name, false}})
        if (std::string notice = secure(p, must_exist); !notice.empty())
            notices.push_back(std::move(notice));
    return notices;
}

} // namespace ems
