// ems-ea-sample OUT.xlsx: an EA form filled from sample data by the EA window's own "Save to
// Excel", for looking at the form in a spreadsheet program (tools/ea-preview.sh).
#include "data/db.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "reports/eareport.h"
#include "screens/report_samples.h"
#include "setup.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {
// Answers the save dialog with the given name and remembers the last message.
class SampleDialogs : public ems::Dialogs {
public:
    QString file, title, text;
    void message(QWidget*, ems::MessageKind, const QString& t, const QString& m) override {
        title = t;
        text = m;
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file_name(QWidget*, const ems::FileDialogSpec&) override { return {}; }
    QString save_file_name(QWidget*, const ems::FileDialogSpec&) override { return file; }
    bool start_detached(const QString&, const QStringList&, QString*) override { return false; }
};
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ems-ea-sample OUT.xlsx\n";
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ems::kit::install_font_substitutes();
    const fs::path out = fs::absolute(argv[1]);
    std::string pattern = (fs::temp_directory_path() / "ems-ea-sample-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = fs::path(pattern) / "work";
    int rc = 1;
    try {
        ems::setup::Options opt;
        opt.admin_password = "sample";
        opt.company_name = "Orvalis Trading Sdn Bhd";
        ems::setup::prepare(work.string(), opt);
        fs::current_path(work);
        {
            auto db = ems::open_db();
            ems::execute(db, "update storeinfo set address = ?, no_majikan_e = ?",
                         {"Lot 12, Jalan Ampang\n50450 Kuala Lumpur", "E 1234567-08"});
        }
        ems::screens::add_report_samples();
        auto* dialogs = new SampleDialogs;
        dialogs->file = QString::fromStdString(out.string());
        ems::set_dialogs(std::unique_ptr<ems::Dialogs>(dialogs));
        eareportClass w(nullptr);
        ems::screens::fill_ea_entries(&w, "R001", "2023");
        w.btn_excel->click();
        std::cerr << "[" << dialogs->title.toStdString() << "] " << dialogs->text.toStdString()
                  << "\n";
        rc = dialogs->title == ems::title_success ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "ems-ea-sample: " << e.what() << "\n";
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(pattern);
    return rc;
}
