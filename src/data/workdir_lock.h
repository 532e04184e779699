#pragma once
// The working directory's own lock: an exclusive flock on its lock file, held by the payslip
// window while a Save or Update writes its rows and puts the slip file in place, and by a
// backup while it lists the files, takes the database's snapshot and reads the slips. So a
// backup never holds a payroll row without its slip file, nor a slip without its row.
//
// Waiters are served in the order they came: each takes a numbered ticket in the lock's queue
// directory and tries the lock only once no earlier ticket is still waiting. A ticket is a file
// its waiter keeps an flock on, so the ticket of a waiter that was killed is seen to be free and
// swept away. The holder writes what it is doing into the lock file, so that one who waits too
// long can be told.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace ems {

// The lock file's name inside the working directory, and that of the waiters' queue.
inline constexpr const char* workdir_lock_name = ".ems-lock";
inline constexpr const char* workdir_queue_name = ".ems-lock-queue";

// What the holder of the lock is doing.
enum class LockPurpose { backup, save, pay_run_post };

// What one who waited in vain is told, by what the holder is doing.
inline constexpr const char* msg_backup_in_progress =
    "A backup of the working directory is being taken; try again in a moment.";
inline constexpr const char* msg_save_in_progress =
    "Another payslip is being saved; try again in a moment.";
inline constexpr const char* msg_pay_run_in_progress =
    "A pay run is being posted; try again in a moment.";
const char* busy_message(LockPurpose holder);
// The holder as a tool's message names it: "a payslip being saved".
const char* holder_phrase(LockPurpose holder);

// Held until destroyed (or moved from); the lock goes with the descriptor, also when the
// process is killed.
class WorkdirLock {
public:
    WorkdirLock() = default;
    explicit WorkdirLock(int fd) : fd_(fd) {}
    WorkdirLock(WorkdirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    WorkdirLock& operator=(WorkdirLock&& other) noexcept;
    WorkdirLock(const WorkdirLock&) = delete;
    WorkdirLock& operator=(const WorkdirLock&) = delete;
    ~WorkdirLock();

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

struct LockAttempt {
    std::optional<WorkdirLock> lock; // nothing when the wait ended first
    // What the holder was doing when the wait ended without the lock.
    LockPurpose holder = LockPurpose::backup;
    std::chrono::steady_clock::duration waited{};
    const char* message() const { return busy_message(holder); }
};

// Takes the lock of the working directory `dir` for `purpose`, waiting at most `wait` behind
// those who came before; nothing when it is still held then. The lock file is made (0600) on
// first use, the queue directory (0700) too. Throws FileError when the lock file can neither be
// made nor opened; `absent_ok` gives an unheld lock instead when the directory cannot be written
// and holds no lock file, where no one can save (a backup of a read-only copy). Where the queue
// cannot be made (a read-only directory) the lock is tried without it.
LockAttempt lock_working_directory(const std::filesystem::path& dir, LockPurpose purpose,
                                   std::chrono::milliseconds wait, bool absent_ok = false);

} // namespace ems
