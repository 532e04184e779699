// ems-payslips DIR MONTH YEAR OUTDIR [--replace]
// Writes one PDF payslip per payroll row of the month and year into OUTDIR.
#include "payslips.h"

#include <QGuiApplication>

#include <iostream>

int main(int argc, char** argv) {
    // Drawing a PDF needs the font machinery of a GUI application, not a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::vector<std::string> args(argv + 1, argv + argc);
    QGuiApplication app(argc, argv);
    return ems::payslips::run(args, std::cout, std::cerr);
}
