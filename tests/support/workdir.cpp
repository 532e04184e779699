#include "workdir.h"

#include "data/schema.h"
#include "setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <unistd.h>

namespace ems::test {

namespace fs = std::filesystem;

WorkDir::WorkDir(bool with_database) {
    static std::atomic<int> counter{0};
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("ems-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setup::draw_pictures(dir_.string());
    fs::create_directories(dir_ / "Salary_receipt");
    if (with_database) {
        schema::Company company;
        company.store_name = "Orvalis Trading Sdn Bhd";
        company.address = "12 Jalan Ampang\n50450 Kuala Lumpur";
        company.license = "LIC-001";
        company.no_majikan_e = "E 1234567-08";
        schema::create_database((dir_ / "ems.db").string(), company, admin_id, "Administrator",
                                admin_password);
    }
    fs::current_path(dir_);
}

WorkDir::~WorkDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
}

int sql(const std::string& statement, const std::vector<Value>& values) {
    auto db = open_db();
    return execute(db, statement, values);
}

Records rows(const std::string& statement, const std::vector<Value>& values) {
    auto db = open_db();
    return query(db, statement, values);
}

std::string scalar(const std::string& statement, const std::vector<Value>& values) {
    auto r = rows(statement, values);
    if (r.empty() || r.width() == 0 || r.is_null(0, 0))
        return {};
    return r.text(0, 0);
}

void add_user(const std::string& uid, const std::string& pass, const std::string& utype,
              const std::string& status, const std::string& name) {
    sql("insert into user (uid, name, pass, utype, status, email, contact) values (?, ?, ?, ?, ?, "
        "'', '')",
        {uid, name, pass, utype, status});
}

std::vector<QWidget*> open_windows(const char* class_name) {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isWindow())
            continue;
        if (class_name && std::string(w->metaObject()->className()) != class_name)
            continue;
        out.push_back(w);
    }
    return out;
}

void settle(int ms) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowTest::TearDown() {
    // Deleting a window also deletes the windows it owns, which may come later in the list.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.emplace_back(w);
    for (const auto& w : windows)
        if (w && !w->parentWidget())
            delete w.data();
    settle();
}

} // namespace ems::test
