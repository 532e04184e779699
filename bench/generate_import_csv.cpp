// generate_import_csv employees|payroll ROWS FILE: writes a CSV file as the other payroll
// program exports them (see import_csv_generator.h), for trying the imports by hand.
#include "import_csv_generator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    using ems::bench::CsvKind;
    if (argc != 4 || (std::string(argv[1]) != "employees" && std::string(argv[1]) != "payroll")) {
        std::fprintf(stderr, "usage: %s employees|payroll ROWS FILE\n", argv[0]);
        return 2;
    }
    try {
        ems::bench::write_import_csv(
            argv[3], std::string(argv[1]) == "payroll" ? CsvKind::Payroll : CsvKind::Employees,
            std::atoi(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
