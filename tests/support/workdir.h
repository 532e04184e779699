#pragma once
// A fresh working directory per test: ems.db with the tables, the company row and an admin,
// the pictures and Salary_receipt; the process's working directory is moved into it.
#include "data/db.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace ems::test {

inline const std::string admin_id = "admin";
inline const std::string admin_password = "s3cret-Admin";

class WorkDir {
public:
    // with_database false leaves the directory without ems.db.
    explicit WorkDir(bool with_database = true);
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// Runs SQL on ems.db in the working directory (test set-up and checks).
int sql(const std::string& statement, const std::vector<Value>& values = {});
Records rows(const std::string& statement, const std::vector<Value>& values = {});
std::string scalar(const std::string& statement, const std::vector<Value>& values = {});

// The whole content of a file, as bytes (empty when it cannot be read).
std::string file_text(const std::filesystem::path& p);
// A file's permission bits, or 0 when it is missing.
unsigned file_mode(const std::filesystem::path& p);
// The names in a directory, sorted (to see what a run left behind); none when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// Inserts a user row with a plain or already hashed password.
void add_user(const std::string& uid, const std::string& pass, const std::string& utype,
              const std::string& status = "Active", const std::string& name = "Someone");

// Top-level windows that are visible now and of the given class (by QMetaObject name).
std::vector<QWidget*> open_windows(const char* class_name = nullptr);

// A double click as the window system delivers it: press, release, double-click, release.
void double_click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);

// Lets queued events and deferred deletes run.
void settle(int ms = 0);

// Fixture with a working directory and scripted dialogs; closes every window afterwards.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;
    WorkDir work;
    DialogScope dialogs;
};

} // namespace ems::test
