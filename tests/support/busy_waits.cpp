#include "busy_waits.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ems::test {

namespace {

std::atomic<int> sleeps{0};
sqlite3_vfs counting;

int counted_sleep(sqlite3_vfs*, int) {
    ++sleeps;
    return 0;
}

} // namespace

BusyWaits::BusyWaits() : previous_(sqlite3_vfs_find(nullptr)) {
    if (!previous_)
        throw std::runtime_error("SQLite has no default file system layer");
    counting = *previous_;
    counting.zName = "ems-counted-sleep";
    counting.xSleep = counted_sleep;
    sleeps = 0;
    if (sqlite3_vfs_register(&counting, 1) != SQLITE_OK)
        throw std::runtime_error("could not register the counting file system layer");
}

BusyWaits::~BusyWaits() {
    sqlite3_vfs_unregister(&counting);
    sqlite3_vfs_register(previous_, 1);
}

int BusyWaits::count() const {
    return sleeps;
}

} // namespace ems::test
