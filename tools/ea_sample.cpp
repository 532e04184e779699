// ems-ea-sample OUT.xlsx: an EA form filled from sample data by the EA window's own "Save to
// Excel", for looking at the form in a spreadsheet program (tools/ea-preview.sh).
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "reports/eareport.h"
#include "screens/story.h"
#include "setup.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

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
        ems::setup::prepare(work.string(), opt);
        fs::current_path(work);
        ems::screens::reach(ems::screens::Step::payroll_imported);
        // The save dialog answers with the given name; the message goes to the error output.
        auto* dialogs = new ems::PrintedDialogs;
        dialogs->out = &std::cerr;
        dialogs->save_name = QString::fromStdString(out.string());
        ems::set_dialogs(std::unique_ptr<ems::Dialogs>(dialogs));
        eareportClass w(nullptr);
        ems::screens::type_ea_entries(&w, "R001", ems::screens::last_year);
        w.btn_excel->click();
        rc = dialogs->last_title == ems::title_success ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "ems-ea-sample: " << e.what() << "\n";
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(pattern);
    return rc;
}
