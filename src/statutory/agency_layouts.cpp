#include "statutory/agency_layouts.h"

namespace ems::statutory {

int FixedRecord::length() const {
    int n = 0;
    for (const auto& f : fields)
        n += f.width;
    return n;
}

namespace {

// Windows line ends: the portals take the files as the agencies' own Windows tools make them.
constexpr std::string_view crlf = "\r\n";

template <typename Layout> const Layout* in_force(const std::vector<Layout>& all, YearMonth m) {
    const Layout* found = nullptr;
    for (const auto& l : all)
        if (l.from <= m)
            found = &l;
    return found;
}

} // namespace

const std::vector<Cp39Layout>& cp39_layouts() {
    static const std::vector<Cp39Layout> all = {
        {{2019, 1},
         "LHDN CP39 text file for e-Data PCB (monthly tax deductions by a computerised payroll), "
         "in use from January 2019 (LHDN, Soalan Lazim e-CP39). LHDN's own record layout was not "
         "found in a published copy; the fields, widths and fills are the ones known to the "
         "program's users. Tax numbers as the CP39 form's notes write them: the digits, "
         "zero-filled to 11 (\"SG 2506203-00(0)\" as 02506203000; CP39 Pin. 2011). Amounts in "
         "sen, no decimal point.",
         {{
             {"record_type", "record type", 1, Pad::Text},
             {"head_office_no", "LHDN employer number (head office)", 10, Pad::Zero},
             {"branch_no", "LHDN employer number (branch)", 10, Pad::Zero},
             {"year", "year", 4, Pad::Zero},
             {"month", "month", 2, Pad::Zero},
             {"total_pcb", "total PCB", 10, Pad::Zero},
             {"pcb_count", "number of PCB records", 5, Pad::Zero},
             {"total_cp38", "total CP38", 10, Pad::Zero},
             {"cp38_count", "number of CP38 records", 5, Pad::Zero},
         }},
         {{
             {"record_type", "record type", 1, Pad::Text},
             {"tax_no", "income tax number", 11, Pad::Zero},
             {"name", "name", 60, Pad::Text},
             {"old_ic", "old IC number", 12, Pad::Text},
             {"new_ic", "IC number", 12, Pad::Text},
             {"passport", "passport number", 12, Pad::Text},
             {"country", "country code", 2, Pad::Text},
             {"pcb", "PCB", 8, Pad::Zero},
             {"cp38", "CP38", 8, Pad::Zero},
             {"employee_no", "employee code", 10, Pad::Text},
         }},
         crlf},
    };
    return all;
}

namespace {

// Positions 1 to 238, the same in both versions. Amounts in sen, no decimal point.
std::vector<FixedField> perkeso_fields(Pad amounts) {
    return {
        {"employer_code", "PERKESO employer code", 12, Pad::Text},
        {"ssm_no", "company registration number (SSM)", 20, Pad::Text},
        {"id_no", "IC or SOCSO number", 12, Pad::Text},
        {"name", "name", 150, Pad::Text},
        {"period", "month", 6, Pad::Zero},
        {"wages", "wages", 14, amounts},
        {"socso_employer", "SOCSO employer", 6, amounts},
        {"socso_employee", "SOCSO employee", 6, amounts},
        {"eis_employer", "EIS employer", 6, amounts},
        {"eis_employee", "EIS employee", 6, amounts},
    };
}

std::vector<FixedField> with(std::vector<FixedField> fields, std::vector<FixedField> more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

} // namespace

const std::vector<PerkesoLayout>& perkeso_layouts() {
    static const std::vector<PerkesoLayout> all = {
        {{2022, 7, 22},
         "1.0",
         "PERKESO combined SOCSO (Act 4) and EIS (Act 800) contribution text file, version 1.0 "
         "(PERKESO's document of 22 July 2022), uploaded in the ASSIST portal under Contribution > "
         "SOCSO + EIS: 278 characters, two fillers at 239-258 and 259-278. Amounts in sen, no "
         "decimal point, right-justified with spaces before them: the document itself was not "
         "found in a stored copy, and a version 1.0 file PERKESO accepted is padded with "
         "spaces.",
         {with(perkeso_fields(Pad::Space),
               {
                   {"filler", "filler", 20, Pad::Text},
                   {"filler", "filler", 20, Pad::Text},
               })},
         crlf},
        {{2026, 10, 1},
         "2.0",
         "PERKESO combined SOCSO + EIS contribution text file, version 2.0 (13 February 2026, "
         "published with LINDUNG 24 Jam), the only layout accepted for files sent from "
         "1 October 2026 whatever month they hold: 278 characters, the employee's SKBBK share "
         "in sen at 239-244, fillers at 245-258 and 259-278. Amounts in sen, no decimal point, "
         "zero-filled, as the document's own sample line gives them; months before June 2026 "
         "carry an SKBBK share of 0.",
         {with(perkeso_fields(Pad::Zero),
               {
                   {"skbbk_employee", "SKBBK employee", 6, Pad::Zero},
                   {"filler", "filler", 14, Pad::Text},
                   {"filler", "filler", 20, Pad::Text},
               })},
         crlf},
    };
    return all;
}

const std::vector<EpfLayout>& epf_layouts() {
    static const std::vector<EpfLayout> all = {
        {{2024, 1},
         "KWSP e-Caruman contribution file (CSV) uploaded in the employer's i-Akaun, for "
         "contribution months from January 2024 (the first month of the Third Schedule the "
         "program carries). KWSP's CSV guide was not found in a published copy; the columns are "
         "the ones known to the program's users, without a heading line. The IC number as "
         "######-##-####; wages with 2 decimals; shares in whole ringgit, as the Third Schedule "
         "gives them.",
         {
             {"member_no", "EPF member number"},
             {"ic", "IC number"},
             {"name", "name"},
             {"wages", "wages"},
             {"employer_share", "EPF employer"},
             {"employee_share", "EPF employee"},
         },
         crlf},
    };
    return all;
}

const std::vector<Cp8dLayout>& cp8d_layouts() {
    static const std::vector<Cp8dLayout> all = {
        {2023,
         "LHDN C.P.8D Information Layout - Pin. 2023 (years of remuneration from 2023): 22 "
         "fields separated by '|', employee status and the date of retirement or end of contract "
         "added as fields 5 and 6. Employer file Eno|Name|Year as C.P.8D Information Layout - "
         "Pin. 2020 gives it (E number of 10 digits without the E, name of up to 80 "
         "characters); employee names of up to 60 characters. Files named PHHHHHHHHHH_TTTT.txt "
         "(employees) and MHHHHHHHHHH_TTTT.txt (employer): E number and year. Whole-ringgit "
         "fields without decimals; zakat, TP1 zakat, PCB and CP38 with 2 decimals.",
         {
             {"name", "name"},
             {"tax_no", "income tax number"},
             {"ic", "IC number"},
             {"category", "PCB category"},
             {"status", "employment status"},
             {"end_date", "retirement or end-of-contract date"},
             {"tax_borne", "tax borne by the employer"},
             {"children", "children"},
             {"child_relief", "child relief"},
             {"gross", "gross remuneration"},
             {"benefits_in_kind", "benefits in kind"},
             {"accommodation", "accommodation"},
             {"esos", "ESOS"},
             {"exempt_allowances", "tax-exempt allowances"},
             {"tp1_relief", "TP1 relief"},
             {"tp1_zakat", "TP1 zakat"},
             {"epf", "EPF"},
             {"zakat", "zakat"},
             {"pcb", "PCB"},
             {"cp38", "CP38"},
             {"medical_insurance", "medical insurance"},
             {"socso", "SOCSO"},
         },
         {
             {"employer_no", "LHDN employer number (head office)"},
             {"employer_name", "company name"},
             {"year", "year"},
         },
         60,
         80,
         crlf},
    };
    return all;
}

const Cp39Layout* cp39_layout_for(YearMonth month) {
    return in_force(cp39_layouts(), month);
}
const PerkesoLayout* perkeso_layout_for(FileDay made) {
    const PerkesoLayout* found = nullptr;
    for (const auto& l : perkeso_layouts())
        if (l.made_from <= made)
            found = &l;
    return found;
}
const EpfLayout* epf_layout_for(YearMonth month) {
    return in_force(epf_layouts(), month);
}

const Cp8dLayout* cp8d_layout_for(int year) {
    const Cp8dLayout* found = nullptr;
    for (const auto& l : cp8d_layouts())
        if (l.from_year <= year)
            found = &l;
    return found;
}

} // namespace ems::statutory
