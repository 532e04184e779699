// The working directory's lock: waiters served in the order they came, the tickets of those
// that are gone swept, and a waiter that gives up told what the holder is doing.
#include "data/workdir_lock.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace ems;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

size_t tickets_in(const fs::path& dir) {
    size_t n = 0;
    for (const auto& name : test::names_in(dir / workdir_queue_name))
        n += name.size() == 20 ? 1 : 0;
    return n;
}

TEST(WorkdirLock, WaitersAreServedInTheOrderTheyCame) {
    test::WorkDir work(false);
    LockAttempt first = lock_working_directory(".", LockPurpose::backup, 0ms);
    ASSERT_TRUE(first.lock);
    constexpr int waiters = 6;
    std::mutex m;
    std::vector<int> served;
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i) {
        threads.emplace_back([&, i] {
            LockAttempt a = lock_working_directory(".", LockPurpose::save, 60s);
            std::lock_guard<std::mutex> g(m);
            served.push_back(a.lock ? i : -1);
        });
        // The next one comes only once this one holds its ticket.
        while (tickets_in(".") < static_cast<size_t>(i + 1))
            std::this_thread::yield();
    }
    first.lock->release();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tickets_in("."), 0u) << "every ticket is taken away";
}

// A waiter that came earlier and still waits is served first, even while the lock is free; the
// ticket of one that is gone (killed: its file is there, its flock is not) is swept away.
TEST(WorkdirLock, AnEarlierLiveTicketGoesFirstAndADeadOneIsSwept) {
    test::WorkDir work(false);
    ASSERT_TRUE(lock_working_directory(".", LockPurpose::save, 0ms).lock); // makes the queue
    const fs::path queue = fs::path(workdir_queue_name);
    const int live = ::open((queue / "00000000000000000001").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    LockAttempt behind = lock_working_directory(".", LockPurpose::save, 50ms);
    EXPECT_FALSE(behind.lock) << "came later than a waiter still waiting";

    ::close(live); // as when its process is killed
    LockAttempt next = lock_working_directory(".", LockPurpose::save, 0ms);
    EXPECT_TRUE(next.lock);
    EXPECT_EQ(test::names_in(queue), std::vector<std::string>{});
}

TEST(WorkdirLock, AWaiterThatGivesUpIsToldWhatTheHolderIsDoing) {
    test::WorkDir work(false);
    const std::pair<LockPurpose, const char*> cases[] = {
        {LockPurpose::backup,
         "A backup of the working directory is being taken; try again in a moment."},
        {LockPurpose::save, "Another payslip is being saved; try again in a moment."},
        {LockPurpose::pay_run_post, "A pay run is being posted; try again in a moment."},
    };
    for (const auto& [purpose, text] : cases) {
        LockAttempt holder = lock_working_directory(".", purpose, 0ms);
        ASSERT_TRUE(holder.lock);
        for (LockPurpose waiter : {LockPurpose::save, LockPurpose::backup}) {
            LockAttempt late = lock_working_directory(".", waiter, 20ms);
            EXPECT_FALSE(late.lock);
            EXPECT_EQ(late.holder, purpose);
            EXPECT_STREQ(late.message(), text);
        }
    }
}

// A read-only copy of a directory has no queue and cannot get one: the lock is still taken.
TEST(WorkdirLock, ADirectoryThatCannotBeWrittenIsLockedWithoutAQueue) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only directories";
    test::WorkDir work(false);
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    LockAttempt a = lock_working_directory(".", LockPurpose::backup, 0ms, true);
    EXPECT_TRUE(a.lock);
    EXPECT_FALSE(a.lock->held()) << "no lock file: no one can save here";
    fs::permissions(".", fs::perms::owner_all);
}

} // namespace
