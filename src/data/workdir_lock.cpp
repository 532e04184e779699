#include "data/workdir_lock.h"

#include "data/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace ems {

namespace {

// Each purpose's texts: the word its holder writes into the lock file, what one who waited in
// vain is told, and how a tool's message names the holder.
struct PurposeTexts {
    LockPurpose purpose;
    const char* word;
    const char* message;
    const char* phrase;
};
constexpr PurposeTexts purpose_texts[] = {
    {LockPurpose::backup, "backup\n", msg_backup_in_progress, "another backup"},
    {LockPurpose::save, "save\n", msg_save_in_progress, "a payslip being saved"},
    {LockPurpose::pay_run_post, "pay run post\n", msg_pay_run_in_progress,
     "a pay run being posted"},
};

const PurposeTexts& texts_of(LockPurpose p) {
    for (const auto& t : purpose_texts)
        if (t.purpose == p)
            return t;
    return purpose_texts[0];
}

} // namespace

const char* busy_message(LockPurpose holder) {
    return texts_of(holder).message;
}

const char* holder_phrase(LockPurpose holder) {
    return texts_of(holder).phrase;
}

WorkdirLock& WorkdirLock::operator=(WorkdirLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

WorkdirLock::~WorkdirLock() {
    release();
}

void WorkdirLock::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiter looks again: short beside a Save, which holds the lock for milliseconds.
constexpr auto poll_interval = std::chrono::microseconds(500);

const char* purpose_word(LockPurpose p) {
    return texts_of(p).word;
}

// What the lock file says its holder is doing.
LockPurpose purpose_in(int fd) {
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    const std::string_view text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    for (const auto& t : purpose_texts)
        if (text == t.word)
            return t.purpose;
    // An older program's Save writes nothing; a backup was the only other holder then.
    return LockPurpose::backup;
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A ticket's name: its number, zero-padded so that names sort as numbers do.
std::string ticket_name(unsigned long long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%020llu", n);
    return buf;
}

bool is_ticket(const char* name, unsigned long long& number) {
    size_t len = std::strlen(name);
    if (len != 20)
        return false;
    for (size_t i = 0; i < len; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    number = std::strtoull(name, nullptr, 10);
    return true;
}

// The queue of waiters: a private directory of ticket files. Its own flock is held only for
// the moment a ticket is issued or the earlier tickets are looked through.
class Queue {
public:
    explicit Queue(const std::filesystem::path& dir) {
        const std::filesystem::path q = dir / workdir_queue_name;
        if (::mkdir(q.c_str(), 0700) != 0 && errno != EEXIST)
            return; // a directory that cannot be written: no queue, and no one saving
        dir_fd_ = ::open(q.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir_fd_ >= 0 && !take_ticket())
            close_fd(dir_fd_);
    }
    ~Queue() { leave(); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Whether no one who came earlier still waits; the tickets of waiters that are gone are
    // swept on the way.
    bool first() {
        if (dir_fd_ < 0)
            return true;
        // The nearest earlier ticket seen last time is watched alone until it is gone.
        if (ahead_fd_ >= 0) {
            if (::flock(ahead_fd_, LOCK_SH | LOCK_NB) != 0)
                return false;
            close_fd(ahead_fd_);
        }
        Held held(dir_fd_);
        unsigned long long nearest = 0;
        bool waiting = false;
        for_each_ticket([&](const char* name, unsigned long long n) {
            if (n >= number_)
                return;
            int fd = ::openat(dir_fd_, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // Its waiter is gone: sweep it, if the name still leads to that file.
                struct stat open_st {
                }, named_st{};
                if (::fstat(fd, &open_st) == 0 &&
                    ::fstatat(dir_fd_, name, &named_st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    open_st.st_ino == named_st.st_ino)
                    ::unlinkat(dir_fd_, name, 0);
                ::close(fd);
                return;
            }
            if (!waiting || n > nearest) {
                close_fd(ahead_fd_);
                ahead_fd_ = fd;
                nearest = n;
            } else {
                ::close(fd);
            }
            waiting = true;
        });
        return !waiting;
    }

    void leave() {
        close_fd(ahead_fd_);
        if (dir_fd_ < 0)
            return;
        {
            Held held(dir_fd_);
            ::unlinkat(dir_fd_, ticket_name(number_).c_str(), 0);
        }
        close_fd(ticket_fd_);
        close_fd(dir_fd_);
    }

private:
    struct Held {
        explicit Held(int fd) : fd_(fd) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        ~Held() { ::flock(fd_, LOCK_UN); }
        int fd_;
    };

    template <class F> void for_each_ticket(F&& f) {
        const int fd = ::dup(dir_fd_);
        if (fd < 0)
            return;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return;
        }
        ::rewinddir(d);
        while (const dirent* e = ::readdir(d)) {
            unsigned long long n = 0;
            if (is_ticket(e->d_name, n))
                f(e->d_name, n);
        }
        ::closedir(d);
    }

    // Tickets are numbered under the queue's flock: one still without its number belongs to a
    // waiter killed while it was made.
    void sweep_unnumbered() {
        const int fd = ::dup(dir_fd_);
        DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!d) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, ".new-", 5) == 0)
                stale.emplace_back(e->d_name);
        ::closedir(d);
        for (const auto& name : stale)
            ::unlinkat(dir_fd_, name.c_str(), 0);
    }

    bool take_ticket() {
        Held held(dir_fd_);
        unsigned long long last = 0;
        for_each_ticket([&](const char*, unsigned long long n) { last = std::max(last, n); });
        sweep_unnumbered();
        // Locked before it has its number, so no one takes it for a waiter that is gone.
        const std::string pending = ".new-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(reinterpret_cast<uintptr_t>(this));
        ticket_fd_ = ::openat(dir_fd_, pending.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ticket_fd_ < 0)
            return false;
        number_ = last + 1;
        if (::flock(ticket_fd_, LOCK_EX | LOCK_NB) != 0 ||
            ::renameat(dir_fd_, pending.c_str(), dir_fd_, ticket_name(number_).c_str()) != 0) {
            ::unlinkat(dir_fd_, pending.c_str(), 0);
            close_fd(ticket_fd_);
            return false;
        }
        return true;
    }

    int dir_fd_ = -1;
    int ticket_fd_ = -1;
    int ahead_fd_ = -1; // the nearest earlier ticket that was still waiting
    unsigned long long number_ = 0;
};

} // namespace

LockAttempt lock_working_directory(const std::filesystem::path& dir, LockPurpose purpose,
                                   std::chrono::milliseconds wait, bool absent_ok) {
    const auto start = Clock::now();
    const std::filesystem::path file = dir / workdir_lock_name;
    bool writable = true;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A lock file that only reads still locks: flock does not need write access.
        writable = false;
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT && absent_ok)
            return {WorkdirLock(), purpose, Clock::now() - start};
    }
    if (fd < 0)
        throw FileError(file.string() + ": " + std::strerror(errno));
    WorkdirLock lock(fd);
    Queue queue(dir);
    const auto deadline = start + wait;
    for (;;) {
        if (queue.first()) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                queue.leave();
                if (writable) {
                    const char* word = purpose_word(purpose);
                    const auto len = static_cast<ssize_t>(std::strlen(word));
                    if (::pwrite(fd, word, static_cast<size_t>(len), 0) == len)
                        (void)::ftruncate(fd, len);
                }
                return {std::move(lock), purpose, Clock::now() - start};
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw FileError(file.string() + ": " + std::strerror(errno));
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return {std::nullopt, purpose_in(fd), now - start};
        std::this_thread::sleep_for(std::min<Clock::duration>(poll_interval, deadline - now));
    }
}

} // namespace ems
