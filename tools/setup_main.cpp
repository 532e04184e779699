// ems-setup DIR [--admin-id ID] [--password PASSWORD] [--company NAME]
// Prepares a working directory for the program; refuses one that already holds ems.db.
#include "setup.h"

#include <QGuiApplication>

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::cerr
            << "usage: ems-setup DIR [--admin-id ID] [--password PASSWORD] [--company NAME]\n";
        return 2;
    }
    ems::setup::Options opt;
    std::string dir = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--admin-id")
            opt.admin_id = argv[i + 1];
        else if (flag == "--password")
            opt.admin_password = argv[i + 1];
        else if (flag == "--company")
            opt.company_name = argv[i + 1];
        else {
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        bool generated = opt.admin_password.empty();
        auto r = ems::setup::prepare(dir, opt);
        std::cout << "Prepared " << dir << "\n"
                  << "First administrator ID: " << r.admin_id << "\n";
        if (generated)
            std::cout << "Its password (shown only now, write it down): " << r.admin_password
                      << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ems-setup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
