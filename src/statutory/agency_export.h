#pragma once
// What the statutory window's file buttons do, without a screen: read the month's (or year's)
// rows on one connection, write the file's bytes by the layout in force, and save them whole
// or not at all.
#include "statutory/agency_files.h"
#include "statutory/contributions.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace ems::statutory {

// A file ready to save, or why there is none.
struct PreparedFile {
    std::string refusal;       // a refusal before any row: no rows, no layout, a bad setting
    std::vector<Fault> faults; // the rows to mend; nothing may be written while there are any
    std::string suggested_name;
    std::string bytes;
    std::vector<std::string> notices;
    int records = 0;
    std::string what; // "CP39 file", as the messages name it
    bool ready() const { return refusal.empty() && faults.empty() && !bytes.empty(); }
};

// The month check's Month and Year as a month, or the refusal to show.
std::variant<YearMonth, std::string> month_of_check(const std::string& month_text,
                                                    const std::string& year_text);
std::variant<int, std::string> year_of_check(const std::string& year_text);

PreparedFile prepare_cp39(YearMonth month);
// By the layout in force on the day the file is made.
PreparedFile prepare_perkeso(YearMonth month, FileDay made);
PreparedFile prepare_epf(YearMonth month);

// The employees' CP8D file and, beside it, the employer file for a submission outside
// e-Filing.
struct PreparedCp8d {
    PreparedFile employees;
    PreparedFile employer;
};
PreparedCp8d prepare_cp8d(int year);

// The message that lists every row to mend.
std::string faults_message(const PreparedFile& f);
// The success message: records written, where, and the notices.
std::string saved_message(const PreparedFile& f, const std::filesystem::path& where);

// Writes the bytes through the temporary-file writer: the whole file, or nothing changed.
void save_prepared(const PreparedFile& f, const std::filesystem::path& target);

} // namespace ems::statutory
