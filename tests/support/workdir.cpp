#include "workdir.h"

#include "data/schema.h"
#include "setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ems::test {

namespace fs = std::filesystem;

WorkDir::WorkDir(bool with_database) {
    previous_ = fs::current_path();
    // A name no other process holds, also one that shares /tmp but not our process ids; a name
    // built from the process id could be removed from under a test running elsewhere.
    std::string pattern = (fs::temp_directory_path() / "ems-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test directory: " + pattern);
    dir_ = pattern;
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

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned file_mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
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

void double_click(QWidget* w, QPoint at, Qt::MouseButton button) {
    QPointF local(at), global(w->mapToGlobal(at));
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        Qt::MouseButtons held = (t == QEvent::MouseButtonRelease) ? Qt::NoButton : button;
        QMouseEvent e(t, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

void settle(int ms) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowTest::TearDown() {
    // Deleting a window also deletes the windows it owns, which are in the same list: pick the
    // unowned ones first and guard each pointer.
    std::vector<QPointer<QWidget>> unowned;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            unowned.emplace_back(w);
    for (const auto& w : unowned)
        delete w.data();
    settle();
}

} // namespace ems::test
