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
    // What became of the directory's mode: made 0700 (a directory made here or found empty),
    // or left as it was (one that already held files).
    std::string directory_note;
};

// Throws std::runtime_error when ems.db already exists in `dir` (it is never touched).
// Needs a QGuiApplication for drawing the pictures.
Result prepare(const std::string& dir, const Options& options);

// Draws the three pictures into dir/images (used by prepare and by tests).
void draw_pictures(const std::string& dir);

// A way back in when no administrator can sign in (the last "Admin" account deleted, its
// password lost).
struct Recovery {
    std::string admin_id;
    std::string admin_password; // generated; stored only as its hash
    bool created = false;       // no account had the ID, so one was made
};

// Makes `admin_id` an active "Admin" account of dir/ems.db with a new generated password: the
// account's row (every row of that ID) gets the hash, type and status, or, when no row has the
// ID, a row is made for it; the audit trail records it as the user who ran the tool. Nothing else
// in the database or the directory is touched. Throws
// std::runtime_error when dir holds no ems.db (none is made) or the database refuses the
// change, which is then not made at all.
Recovery reset_admin(const std::string& dir, const std::string& admin_id);

} // namespace ems::setup
