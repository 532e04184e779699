#pragma once
// The layouts of the files the agencies take, as dated data: each layout names the document it
// follows and the first month (or year) it applies to, and a file is written by the layout in
// force for its month. The agencies revise their layouts; a new version is a new entry here.
#include "statutory/contributions.h"

#include <string_view>
#include <vector>

namespace ems::statutory {

// How a fixed-width field is padded: text left-justified with spaces after it; numbers
// right-justified with zeros before them, or (Space) with spaces before them.
enum class Pad { Text, Zero, Space };

struct FixedField {
    std::string_view id;   // what the writer puts there (see agency_files.cpp)
    std::string_view name; // as the refusals name it
    int width;
    Pad pad;
};

struct FixedRecord {
    std::vector<FixedField> fields;
    int length() const;
};

struct Cp39Layout {
    YearMonth from;
    std::string_view source;
    FixedRecord header;
    FixedRecord detail;
    std::string_view line_end;
};

// A calendar day: the day a file is made.
struct FileDay {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const FileDay&) const = default;
};

// PERKESO takes a file by the layout in force on the day it is sent, whatever month it holds.
struct PerkesoLayout {
    FileDay made_from; // the first day a file is made by it
    std::string_view version;
    std::string_view source;
    FixedRecord record;
    std::string_view line_end;
};

// The first contribution month of the combined SOCSO and EIS file.
inline constexpr YearMonth perkeso_first_month{2022, 7};

// A column of a delimited file: what the writer puts there and the name the refusals use.
struct Column {
    std::string_view id;
    std::string_view name;
};

struct EpfLayout {
    YearMonth from;
    std::string_view source;
    std::vector<Column> columns;
    std::string_view line_end;
};

struct Cp8dLayout {
    int from_year;
    std::string_view source;
    std::vector<Column> employee_fields; // one '|'-separated line per employee
    std::vector<Column> employer_fields; // the employer file's one line
    int name_length;                     // longest employee name, in characters
    int employer_name_length;
    std::string_view line_end;
};

// Every carried version, oldest first.
const std::vector<Cp39Layout>& cp39_layouts();
const std::vector<PerkesoLayout>& perkeso_layouts();
const std::vector<EpfLayout>& epf_layouts();
const std::vector<Cp8dLayout>& cp8d_layouts();

// The version in force for a month or year; null before the earliest carried one.
const Cp39Layout* cp39_layout_for(YearMonth month);
const PerkesoLayout* perkeso_layout_for(FileDay made);
const EpfLayout* epf_layout_for(YearMonth month);
const Cp8dLayout* cp8d_layout_for(int year);

} // namespace ems::statutory
