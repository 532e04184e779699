#pragma once
// Counts the waits of SQLite's busy handler without the clock: while one lives, every
// connection opened gets a copy of the default file system layer whose sleep is only counted,
// so a connection that waits for another's lock gives up at once and the test sees that it
// waited (and how often) rather than how long it took.
#include <atomic>

struct sqlite3_vfs;

namespace ems::test {

class BusyWaits {
public:
    BusyWaits();
    ~BusyWaits();
    BusyWaits(const BusyWaits&) = delete;
    BusyWaits& operator=(const BusyWaits&) = delete;

    // The sleeps asked for since it was made.
    int count() const;

private:
    sqlite3_vfs* previous_;
};

} // namespace ems::test
