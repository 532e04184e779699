#include "setup.h"

#include "ea_template.h"

#include "data/audit.h"
#include "data/db.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/workdir_trust.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace ems::setup {

namespace {

const QColor navy(0x01, 0x0C, 0x48);
const QColor teal(0x00, 0x96, 0x88);
const QColor sky(0x00, 0xB0, 0xF0);

// The mark: a ring with a rising bar chart inside, for a payroll program.
void draw_mark(QPainter& p, QRectF box, const QColor& ring, const QColor& bars) {
    p.setRenderHint(QPainter::Antialiasing);
    qreal w = box.width();
    p.setPen(QPen(ring, w * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(bars);
    qreal base = box.top() + w * 0.70, bw = w * 0.11;
    qreal heights[] = {0.16, 0.27, 0.38};
    for (int i = 0; i < 3; ++i) {
        qreal x = box.left() + w * (0.27 + 0.17 * i);
        p.drawRoundedRect(QRectF(x, base - w * heights[i], bw, w * heights[i]), bw * 0.2, bw * 0.2);
    }
}

// Files and directories made while it lives are for their owner alone (umask 077).
class PrivateFiles {
public:
    PrivateFiles() : previous_(::umask(077)) {}
    ~PrivateFiles() { ::umask(previous_); }
    PrivateFiles(const PrivateFiles&) = delete;
    PrivateFiles& operator=(const PrivateFiles&) = delete;

private:
    mode_t previous_;
};

// Empty, or holding only the empty ems.db that a program started in it leaves.
bool holds_nothing_of_its_own(const std::string& dir) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::error_code ec;
        if (entry.path().filename() != "ems.db" || !entry.is_regular_file(ec) ||
            entry.file_size(ec) != 0)
            return false;
    }
    return true;
}

std::string mode_text(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return "unknown";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

void save(const QImage& img, const QString& path, const char* format) {
    if (!img.save(path, format, 92))
        throw std::runtime_error("could not write " + path.toStdString());
}

} // namespace

void draw_pictures(const std::string& dir) {
    QDir d(QString::fromStdString(dir));
    if (!d.mkpath(QStringLiteral("images")))
        throw std::runtime_error("could not create " + dir + "/images");

    // Login picture: a calm gradient with the mark and the program's name.
    QImage login(400, 600, QImage::Format_RGB32);
    {
        QPainter p(&login);
        QLinearGradient g(0, 0, 0, 600);
        g.setColorAt(0, QColor(0x0f, 0x4d, 0x7d));
        g.setColorAt(1, navy);
        p.fillRect(login.rect(), g);
        draw_mark(p, QRectF(110, 140, 180, 180), Qt::white, sky);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Liberation Serif"), 30, QFont::Bold));
        p.drawText(QRectF(0, 350, 400, 50), Qt::AlignCenter, QStringLiteral("Orvalis"));
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        p.setPen(QColor(0xcf, 0xe8, 0xf5));
        p.drawText(QRectF(0, 400, 400, 40), Qt::AlignCenter, QStringLiteral("Payroll System"));
    }
    save(login, d.filePath(QStringLiteral("images/catlogin.jpg")), "JPG");

    // Title-bar mark: small, on the dashboard's navy.
    QImage mark(56, 56, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    {
        QPainter p(&mark);
        draw_mark(p, QRectF(0, 0, 56, 56), Qt::white, sky);
    }
    save(mark, d.filePath(QStringLiteral("images/orvalis.png")), "PNG");

    // Menu picture: mark and name on white with a teal rule.
    QImage menu(200, 120, QImage::Format_ARGB32);
    menu.fill(Qt::white);
    {
        QPainter p(&menu);
        draw_mark(p, QRectF(70, 8, 60, 60), navy, teal);
        p.setPen(navy);
        p.setFont(QFont(QStringLiteral("Liberation Serif"), 16, QFont::Bold));
        p.drawText(QRectF(0, 72, 200, 26), Qt::AlignCenter, QStringLiteral("Orvalis"));
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        p.drawText(QRectF(0, 96, 200, 18), Qt::AlignCenter, QStringLiteral("PAYROLL SYSTEM"));
        p.fillRect(QRectF(40, 115, 120, 2), teal);
    }
    save(menu, d.filePath(QStringLiteral("images/catlogo.png")), "PNG");
}

Result prepare(const std::string& dir, const Options& options) {
    namespace fs = std::filesystem;
    refuse_network_file_system(dir);
    const std::string db_path = (fs::path(dir) / "ems.db").string();
    // Refused before anything is touched, the directory's mode included.
    if (fs::exists(db_path) && !(fs::is_regular_file(db_path) && fs::file_size(db_path) == 0))
        throw std::runtime_error(db_path + " already exists; it is left untouched");
    Result r{options.admin_id.empty() ? "admin" : options.admin_id, options.admin_password, {}};
    // A directory made here, or found empty, becomes its owner's alone whatever the umask: no
    // one else may add or swap a file in it. One that already held files is someone's own
    // choice (a home directory, a shared folder): its mode stays, and the program's own check
    // of the working directory speaks for it at each start.
    const bool made = fs::create_directories(dir);
    if (made || holds_nothing_of_its_own(dir)) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        r.directory_note = "Made " + dir + " its owner's alone (mode 0700)";
    } else {
        r.directory_note =
            dir + " already held files: its mode (" + mode_text(dir) + ") is left as it was";
    }
    if (r.admin_password.empty())
        r.admin_password = random_password(16);
    schema::Company company;
    company.store_name = options.company_name;
    {
        // The database holds password hashes, identity card numbers and salaries, and the
        // payslips are kept beside it: both for their owner alone, from the moment they exist.
        PrivateFiles private_files;
        schema::create_database(db_path, company, r.admin_id, "Administrator", r.admin_password);
        const fs::path receipts = fs::path(dir) / "Salary_receipt";
        if (fs::create_directories(receipts))
            fs::permissions(receipts, fs::perms::owner_all, fs::perm_options::replace);
    }
    write_missing_ea_template(dir);
    draw_pictures(dir);
    const QString ini = QDir(QString::fromStdString(dir)).filePath(settings_file_name);
    if (!fs::exists(ini.toStdString())) {
        // print/command names the program that Print runs: no one else may write the file.
        PrivateFiles private_files;
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("login/information", default_login_information());
        s.setValue("print/command", QStringLiteral("lp"));
        s.sync();
        fs::permissions(ini.toStdString(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
    }
    return r;
}

Recovery reset_admin(const std::string& dir, const std::string& admin_id) {
    namespace fs = std::filesystem;
    if (admin_id.empty())
        throw std::runtime_error("the account ID to recover is empty");
    refuse_network_file_system(dir);
    const fs::path db_path = fs::path(dir) / db_file_name;
    // Opening a missing file would create an empty database: refuse before that.
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec))
        throw std::runtime_error(db_path.string() + " does not exist; there is nothing to recover");
    Recovery r{admin_id, random_password(16), false};
    const std::string hash = hash_password(r.admin_password);
    try {
        SQLite::Database db = open_db_at(db_path.string(), Access::read_write);
        db.exec("PRAGMA secure_delete = ON"); // the old hash must not stay in a freed cell
        audit::Action action(db, os_session(), "ems-setup --reset-admin");
        action.watch("user", "uid = ?", {admin_id});
        const int changed = execute(
            db, "update user set pass = ?, utype = 'Admin', status = 'Active' where uid = ?",
            {hash, admin_id});
        if (changed == 0) {
            execute(db,
                    "insert into user (uid, name, pass, utype, status, email, contact) values "
                    "(?, 'Administrator', ?, 'Admin', 'Active', '', '')",
                    {admin_id, hash});
            r.created = true;
        }
        action.commit();
        // Nor in an older copy of its page in the -wal file.
        checkpoint(db, Checkpoint::truncate);
    } catch (const SQLite::Exception& e) {
        throw std::runtime_error(db_path.string() + ": " + e.what());
    }
    return r;
}

} // namespace ems::setup
