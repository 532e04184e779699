#pragma once
// Where the EA form's values go in its template, shared by the window that fills the form and
// the set-up tool that draws it. Constants only, so the tool needs no window code.
#include <array>
#include <string_view>

namespace ems::reports {

inline constexpr std::string_view ea_template_file = "template/tovik.xlsx";
inline constexpr std::string_view ea_sheet_name = "EA Report";

enum class EaField {
    serial_no,       // "No. Siri" as typed
    employer_no,     // company's no_majikan_e
    employee_tax_no, // employee's itaxno
    year,            // "Year" as typed
    lhdnm_branch,    // "Cawangan LHDNM" as typed
    name,
    designation,
    ic_no,    // proof_id
    epf_no,   // epfno
    socso_no, // soscono
    children, // txt1 of the last payroll row, as text
    gross,
    bonus,
    income_tax,
    epf,
    socso,
    officer_name,     // "Nama Pegawai" as typed
    officer_position, // "Jawatan" as typed
    company_name,     // store_name
    company_address,  // address, several lines
    date,             // "Tarikh" as typed
    employer_phone,   // "No. Telefon Majikan" as typed
};

struct EaCell {
    EaField field;
    std::string_view ref;
    bool number; // a total: written as a number
};

inline constexpr std::array<EaCell, 22> ea_cells = {{
    {EaField::serial_no, "E3", false},
    {EaField::employer_no, "E4", false},
    {EaField::employee_tax_no, "AE3", false},
    {EaField::year, "Z4", false},
    {EaField::lhdnm_branch, "AK4", false},
    {EaField::name, "Q10", false},
    {EaField::designation, "F12", false},
    {EaField::ic_no, "H13", false},
    {EaField::epf_no, "H14", false},
    {EaField::socso_no, "AI14", false},
    {EaField::children, "K16", false},
    {EaField::gross, "AK22", true},
    {EaField::bonus, "AK23", true},
    {EaField::income_tax, "AK47", true},
    {EaField::epf, "AJ58", true},
    {EaField::socso, "AJ59", true},
    {EaField::officer_name, "X64", false},
    {EaField::officer_position, "X66", false},
    {EaField::company_name, "X68", false},
    {EaField::company_address, "X69", false},
    {EaField::date, "C72", false},
    {EaField::employer_phone, "X72", false},
}};

constexpr std::string_view ea_ref(EaField f) {
    for (const auto& c : ea_cells)
        if (c.field == f)
            return c.ref;
    return {};
}

} // namespace ems::reports
