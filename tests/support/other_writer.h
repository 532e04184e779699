#pragma once
// A second copy of the program writing to ems.db at the same time: a thread with its own
// connection that takes the write lock, runs one statement and commits a while later.
#include "data/db.h"

#include <string>
#include <thread>
#include <vector>

namespace ems::test {

class OtherWriter {
public:
    // Returns once the thread holds the write lock (BEGIN IMMEDIATE) and has run `statement`;
    // it commits `hold_ms` later, well within the busy timeout of the connection that waits.
    OtherWriter(std::string statement, std::vector<Value> values, int hold_ms = 700);
    ~OtherWriter();
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Waits for the commit; gives the thread's failure text, empty when it committed.
    std::string finish();

private:
    std::thread thread_;
    std::string error_;
};

// True when another connection can take the write lock of ems.db at once (without waiting).
bool write_lock_is_free();

} // namespace ems::test
