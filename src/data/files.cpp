#include "data/files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ems {

namespace fs = std::filesystem;

namespace {

// The longest name a directory entry can have on the file systems in use.
constexpr size_t name_max = 255;

// ".NAME." before mkstemp's six characters; NAME is cut so that the temporary name still fits
// when the target's own name is at its longest.
std::string temp_prefix(const fs::path& target) {
    std::string name = target.filename().string();
    if (name.size() > name_max - 8)
        name.resize(name_max - 8);
    return "." + name + ".";
}

std::string random_letters(size_t count) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += letters[pick(engine)];
    return out;
}

fs::path directory_of(const fs::path& target) {
    fs::path dir = target.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// A leftover has the prefix followed by exactly mkstemp's six characters.
bool is_temporary_of(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c))
            return false;
    }
    return true;
}

std::mutex observer_lock;
std::function<int(const fs::path&)> sync_observer;

// Syncs `dir`, so that what was renamed into it lasts: 0, or the error. A file system that
// cannot sync a directory (EINVAL) already makes its renames as lasting as it can.
int sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (err == 0) {
        std::function<int(const fs::path&)> observer;
        {
            std::lock_guard<std::mutex> hold(observer_lock);
            observer = sync_observer;
        }
        if (observer)
            err = observer(dir);
    }
    return err;
}

} // namespace

void observe_directory_syncs(std::function<int(const fs::path&)> observer) {
    std::lock_guard<std::mutex> hold(observer_lock);
    sync_observer = std::move(observer);
}

mode_t shared_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

PendingFile::PendingFile(fs::path target) : target_(std::move(target)) {
    // A leftover sweep by another copy can remove a new file in the moment before it is
    // locked; such a file has no name any more, so make another.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = (directory_of(target_) / (temp_prefix(target_) + "XXXXXX")).string();
        // mkstemp creates the file 0600: nothing is readable by others while it is written.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(target_.string());
        struct stat st {};
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0) {
            temp_ = pattern;
            return;
        }
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        std::error_code ec;
        if (st.st_nlink > 0)
            fs::remove(pattern, ec);
        errno = err;
        if (st.st_nlink > 0)
            fail(target_.string());
    }
    errno = EEXIST;
    fail(target_.string());
}

PendingFile::~PendingFile() {
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void PendingFile::fail(const std::string& what) const {
    throw FileError(what + ": " + std::strerror(errno));
}

void PendingFile::write(std::string_view bytes) {
    write_bytes(bytes, -1);
}

void PendingFile::write_at(off_t offset, std::string_view bytes) {
    write_bytes(bytes, offset);
}

void PendingFile::write_bytes(std::string_view bytes, off_t offset) {
    flushed_ = false;
    while (!bytes.empty()) {
        const ssize_t n = offset < 0 ? ::write(fd_, bytes.data(), bytes.size())
                                     : ::pwrite(fd_, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(target_.string());
        }
        if (n == 0) {
            errno = ENOSPC;
            fail(target_.string());
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        if (offset >= 0)
            offset += n;
    }
}

void PendingFile::flush() {
    if (::fsync(fd_) != 0)
        fail(target_.string());
    flushed_ = true;
}

void PendingFile::prepare_commit(mode_t mode) {
    if (!flushed_)
        flush();
    // The final mode only now: until the name is in place, the file is its owner's alone.
    if (::fchmod(fd_, mode) != 0)
        fail(target_.string());
}

void PendingFile::finish_commit(const fs::path& name, bool sync) {
    temp_.clear();
    // The rename itself reaches the disk with the directory.
    if (sync)
        sync_directory(directory_of(name));
    ::close(fd_); // releases the lock only now that the temporary name is gone
    fd_ = -1;
}

void PendingFile::rename_into_place(bool sync) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(target_.string());
    finish_commit(target_, sync);
}

void PendingFile::commit(mode_t mode) {
    prepare_commit(mode);
    rename_into_place(true);
}

bool PendingFile::commit_as_new(const fs::path& name, mode_t mode) {
    prepare_commit(mode);
    const fs::path path = directory_of(target_) / name.filename();
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS)
            fail(path.string());
        // A file system without a rename that refuses to replace: a second name that only
        // succeeds where none is, then the temporary one goes.
        if (::link(temp_.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            fail(path.string());
        }
        ::unlink(temp_.c_str());
    }
    finish_commit(path);
    return true;
}

void PendingBatch::add(const fs::path& target, std::string_view bytes) {
    files_.push_back(std::make_unique<PendingFile>(target));
    files_.back()->write(bytes);
}

void PendingBatch::commit() {
    if (files_.empty())
        return;
    // One sync of the whole file system stands for a sync of each file; it reports a write-back
    // failure of any of them.
    if (::syncfs(files_.front()->fd_) != 0)
        files_.front()->fail(files_.front()->target_.string());
    for (auto& f : files_) {
        f->flushed_ = true;
        f->prepare_commit(mode_);
    }
    std::set<fs::path> directories;
    for (auto& f : files_) {
        if (::rename(f->temp_.c_str(), f->target_.c_str()) != 0)
            f->fail(f->target_.string());
        f->temp_.clear();
        directories.insert(directory_of(f->target_));
    }
    for (const auto& d : directories)
        sync_directory(d);
    files_.clear(); // each descriptor, and with it the lock, goes only now
}

PlacedFiles::~PlacedFiles() {
    try {
        sync();
    } catch (const std::exception&) {
        // Reported by the sync() the caller did not reach; nothing more can be done here.
    }
}

void PlacedFiles::put(const fs::path& target, std::string_view bytes) {
    PendingFile file(target);
    file.write(bytes);
    file.prepare_commit(mode_);
    file.rename_into_place(false);
    std::lock_guard<std::mutex> hold(lock_);
    unsynced_.insert(directory_of(target));
}

void PlacedFiles::sync() {
    std::set<fs::path> directories;
    {
        std::lock_guard<std::mutex> hold(lock_);
        directories.swap(unsynced_);
    }
    std::string failure;
    for (const auto& d : directories)
        if (const int err = sync_directory(d); err != 0 && failure.empty())
            failure = d.string() + ": " + std::strerror(err);
    if (!failure.empty())
        throw FileError(failure);
}

void write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    PendingFile file(target);
    file.write(bytes);
    file.commit(mode);
}

fs::path write_new_file(const fs::path& dir, const std::string& stem, const std::string& suffix,
                        std::string_view bytes, mode_t mode) {
    const fs::path base = dir / (stem + suffix);
    remove_stale_temporaries(base);
    PendingFile file(base);
    file.write(bytes);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + random_letters(6) + suffix;
        if (file.commit_as_new(name, mode))
            return dir / name;
    }
    errno = EEXIST;
    throw FileError(base.string() + ": " + std::strerror(errno));
}

PendingDirectory::PendingDirectory(const fs::path& target) {
    // As for PendingFile: a sweep by another copy may remove the directory before it is locked.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = (directory_of(target) / (temp_prefix(target) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) // mkdtemp makes it 0700
            throw FileError(target.string() + ": " + std::strerror(errno));
        fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &st) == 0 &&
            st.st_nlink > 0) {
            path_ = pattern;
            return;
        }
        const int err = errno;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (st.st_nlink > 0) {
            std::error_code ec;
            fs::remove_all(pattern, ec);
            throw FileError(target.string() + ": " + std::strerror(err));
        }
    }
    throw FileError(target.string() + ": " + std::strerror(EEXIST));
}

PendingDirectory::~PendingDirectory() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (fd_ >= 0)
        ::close(fd_);
}

void remove_stale_temporaries(const fs::path& target) {
    const std::string prefix = temp_prefix(target);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory_of(target), ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_temporary_of(name, prefix))
            continue;
        // The entry itself, never what a link points to.
        const fs::file_type type = entry.symlink_status(ec).type();
        const bool directory = type == fs::file_type::directory;
        if (!directory && type != fs::file_type::regular)
            continue;
        const int fd = ::open(entry.path().c_str(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (directory ? O_DIRECTORY : 0));
        if (fd < 0)
            continue;
        // A free lock means no one is writing it; keep holding it while it is removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (directory)
                fs::remove_all(entry.path(), ec);
            else
                fs::remove(entry.path(), ec);
        }
        ::close(fd);
    }
}

} // namespace ems
