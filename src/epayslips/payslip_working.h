#pragma once
// The working of each e-payslip's statutory figures, for the page after the slip: the month
// check's rows of the month, each worked from its inputs as they read now, its stored figures
// beside the schedules'.
#include "data/db.h"

#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <map>
#include <string>

namespace ems::payslips {

// The working text of every payroll row of the month and year (a stored month text), by row
// id. The wages and remuneration settings are those of `dir`'s settings.ini, as the program
// running in that directory reads them.
std::map<std::string, std::string> working_texts(SQLite::Database& db,
                                                 const std::filesystem::path& dir,
                                                 const std::string& month, const std::string& year);

// Draws the working from the top of a new page of `pdf`, in a small fixed-pitch font, each
// line wrapped at a space to the page's width and carried on to more pages as needed.
void draw_working_pages(QPdfWriter& pdf, QPainter& p, const std::string& text);

} // namespace ems::payslips
