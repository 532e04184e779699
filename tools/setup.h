#pragma once
// Prepares a working directory: ems.db, pictures, the EA form template, Salary_receipt and
// settings.ini.
#include <string>

namespace ems::setup {

struct Options {
    std::string admin_id = "admin";
    std::string admin_password; // generated when empty
    std::string company_name = "Orvalis Sdn Bhd";
};

struct Result {
    std::string admin_id;
    std::string admin_password;
};

// Throws std::runtime_error when ems.db already exists in `dir` (it is never touched).
// Needs a QGuiApplication for drawing the pictures.
Result prepare(const std::string& dir, const Options& options);

// Draws the three pictures into dir/images (used by prepare and by tests).
void draw_pictures(const std::string& dir);

} // namespace ems::setup
