#include "screens.h"
#include "story.h"

#include "toolswindow/tools.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using namespace ems::screens;
namespace fs = std::filesystem;

// The guide's month backed up beside the working directory: the head and the seal to keep.
Register tools_backup("tools_backup", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new toolsClass(owner, ems::Session{"admin"});
    const fs::path archive = fs::current_path().parent_path() / "orvalis-2026-01-31.zip";
    printed().save_name = QString::fromStdString(archive.string());
    w->btn_backup->click();
    if (w->txt_head->text().isEmpty())
        throw std::runtime_error("no backup: " + printed().last_text.toStdString());
    return w;
});

// The guide's month made as protected PDFs, with the office's mail settings shown.
Register tools_payslips("tools_payslips", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    std::ofstream("settings.ini", std::ios::app)
        << "\n[mail]\nhost=smtp.example.com\nport=587\nuser=payroll@example.com\n"
           "from=payroll@example.com\n";
    auto* w = new toolsClass(owner, ems::Session{"admin"});
    w->var_month->setCurrentText(slip_month);
    type(w->var_year, slip_year);
    const fs::path folder = fs::current_path().parent_path() / "payslips-2026-01";
    type(w->var_folder, QString::fromStdString(folder.string()));
    for (QWidget* c : w->option_controls)
        if (auto* box = qobject_cast<QCheckBox*>(c); box && box->text().startsWith("Protect"))
            box->setChecked(true);
    w->btn_make->click();
    if (w->results->rowCount() == 0 || printed().last_title != ems::title_success)
        throw std::runtime_error("no payslips: " + printed().last_text.toStdString());
    return w;
});

} // namespace
