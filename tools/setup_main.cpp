// ems-setup DIR [--admin-id ID] [--password PASSWORD] [--company NAME]
// Prepares a working directory for the program; refuses one that already holds ems.db.
// ems-setup DIR --reset-admin ID
// Recovery: makes ID an active "Admin" account of DIR/ems.db with a new password, shown once.
// ems-setup DIR --template: writes the EA form template into a directory prepared without one.
// ems-setup DIR --upgrade: brings DIR/ems.db to the program's current form, step by step.
#include "ea_template.h"
#include "setup.h"

#include "data/upgrade.h"
#include "data/workdir_trust.h"

#include <QGuiApplication>

#include <cstring>
#include <exception>
#include <iostream>

namespace {

int reset_admin(int argc, char** argv) {
    if (argc != 4 || argv[3][0] == '\0') {
        std::cerr << "usage: ems-setup DIR --reset-admin ID\n";
        return 2;
    }
    try {
        auto r = ems::setup::reset_admin(argv[1], argv[3]);
        std::cout << (r.created ? "Created the account " : "Reset the account ") << r.admin_id
                  << " as an active Admin\n"
                  << "Its new password (shown only now, write it down): " << r.admin_password
                  << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ems-setup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int add_template(const std::string& dir) {
    try {
        if (!ems::setup::write_missing_ea_template(dir)) {
            std::cerr << "ems-setup: " << dir << "/template/tovik.xlsx already exists; it is left "
                      << "untouched\n";
            return 1;
        }
        std::cout << "Wrote " << dir << "/template/tovik.xlsx\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ems-setup: " << e.what() << "\n";
        return 1;
    }
}
int upgrade(const std::string& dir) {
    const std::string path = dir + "/ems.db";
    try {
        ems::refuse_network_file_system(dir);
        const auto report = ems::upgrade::upgrade_database(path);
        std::cout << ems::upgrade::report_text(path, report) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ems-setup: " << e.what() << "\n";
        return 1;
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::cerr << "usage: ems-setup DIR [--admin-id ID] [--password PASSWORD] [--company NAME]\n"
                  << "       ems-setup DIR --reset-admin ID\n"
                  << "       ems-setup DIR --template\n"
                  << "       ems-setup DIR --upgrade\n";
        return 2;
    }
    if (argc >= 3 && std::strcmp(argv[2], "--reset-admin") == 0)
        return reset_admin(argc, argv);
    std::string dir = argv[1];
    if (argc == 3 && std::strcmp(argv[2], "--template") == 0)
        return add_template(dir);
    if (argc == 3 && std::strcmp(argv[2], "--upgrade") == 0)
        return upgrade(dir);
    ems::setup::Options opt;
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
                  << r.directory_note << "\n"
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
