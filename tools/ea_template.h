#pragma once
// The EA form template, template/tovik.xlsx: drawn from code so that no binary file needs to
// be kept, and written only where none exists.
#include <filesystem>
#include <string>

namespace ems::setup {

// Writes the EA form workbook (sheet "EA Report", one A4 page) to `path`, replacing it.
void write_ea_template(const std::filesystem::path& path);

// Writes DIR/template/tovik.xlsx unless a file of that name exists, which is never replaced;
// false in that case. Throws std::runtime_error when DIR is not a directory or on a failure.
bool write_missing_ea_template(const std::string& dir);

} // namespace ems::setup
