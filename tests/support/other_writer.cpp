#include "other_writer.h"

#include <chrono>
#include <filesystem>
#include <future>

namespace ems::test {

OtherWriter::OtherWriter(std::string statement, std::vector<Value> values, int hold_ms) {
    // The thread may not share the working directory of the test (a test can move it).
    const std::string path = std::filesystem::absolute(db_file_name).string();
    std::promise<void> locked;
    auto ready = locked.get_future();
    thread_ = std::thread([this, path, statement = std::move(statement), values = std::move(values),
                           hold_ms, locked = std::move(locked)]() mutable {
        bool signalled = false;
        try {
            SQLite::Database db(path, SQLite::OPEN_READWRITE);
            db.setBusyTimeout(busy_timeout_ms);
            db.exec("BEGIN IMMEDIATE");
            execute(db, statement, values);
            locked.set_value();
            signalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
            db.exec("COMMIT");
        } catch (const std::exception& e) {
            error_ = e.what();
            if (!signalled)
                locked.set_value();
        }
    });
    ready.wait();
}

OtherWriter::~OtherWriter() {
    finish();
}

std::string OtherWriter::finish() {
    if (thread_.joinable())
        thread_.join();
    return error_;
}

bool write_lock_is_free() {
    SQLite::Database db(db_file_name, SQLite::OPEN_READWRITE);
    db.setBusyTimeout(0);
    try {
        db.exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception&) {
        return false;
    }
    db.exec("ROLLBACK");
    return true;
}

} // namespace ems::test
