#include "agency_fixture.h"

#include "support/payroll_fixture.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <map>

namespace ems::test {

namespace {

using Columns = std::map<std::string, Value>;

Columns row(const std::string& code, const std::string& month, const std::string& year,
            const std::string& basic, const std::string& convence, const std::string& overtime,
            const std::string& itax, const std::string& epf, const std::string& epfempr,
            const std::string& socso, const std::string& socsoempr, const std::string& sip,
            const std::string& sipempr, Value zakat = std::nullopt) {
    return {{"e_id", code},
            {"month", month},
            {"year", year},
            {"basic_salary", basic},
            {"convence", convence},
            {"overtime", overtime},
            {"itax", itax},
            {"epf", epf},
            {"epfempr", epfempr},
            {"socso", socso},
            {"socsoempr", socsoempr},
            {"sip", sip},
            {"sipempr", sipempr},
            {"zakat", zakat},
            {"name", "AS ON THE PAYSLIP"}};
}

} // namespace

void add_agency_fixture() {
    add_employee({{"e_id", "EMP001"},
                  {"name", "ALI BIN AHMAD"},
                  {"proof_id", "850101-14-5678"},
                  {"itaxno", "SG 2506203-00(0)"},
                  {"epfno", "12345678"},
                  {"soscono", ""},
                  {"dob", "1985-01-01"},
                  {"date_resigned", ""}});
    add_employee({{"e_id", "EMP002"},
                  {"name", "SITI AMINAH"},
                  {"proof_id", "900202-10-1234"},
                  {"itaxno", ""},
                  {"epfno", "22334455"},
                  {"dob", "1990-02-02"},
                  {"date_resigned", ""}});
    add_employee({{"e_id", "EMP003"},
                  {"name", "JOHN SMITH"},
                  {"proof_id", ""},
                  {"itaxno", "IG12345678090"},
                  {"epfno", ""},
                  {"soscono", "F1234567"},
                  {"dob", "1970-06-15"},
                  {"date_resigned", "2024-08-31"}});
    // The master holds the mended name; the payroll rows keep the old one.
    add_employee({{"e_id", "EMP004"},
                  {"name", "LIM AH KOW"},
                  {"proof_id", "700615-08-1111"},
                  {"itaxno", "SG 1111111-00"},
                  {"epfno", "99887766"},
                  {"dob", ""},
                  {"date_resigned", ""}});

    auto jan_feb = [](const std::string& m) {
        return row("EMP001", m, "2024", "3500", "200", "0", "120.50", "385", "455", "17.75",
                   "61.25", "7.30", "7.30", "0");
    };
    add_payroll(jan_feb("Jan"));
    add_payroll(jan_feb("Feb"));
    // Stored after February's row: February's bonus, not March's.
    add_payroll(
        row("EMP001", "Bonus", "2024", "2000", "0", "0", "250", "220", "260", "0", "0", "0", "0"));
    add_payroll(row("EMP001", "Mar", "2024", "3500", "200", "120.50", "120.50", "385", "455",
                    "17.75", "61.25", "7.30", "7.30", "10.50"));
    add_payroll(row("EMP002", "Mar", "2024", "1800", "0", "0", "0", "198", "234", "9.25", "32.35",
                    "3.70", "3.70"));
    add_payroll(row("EMP003", "Mar", "2024", "2800", "0", "0", "55.50", "56", "56", "14.25",
                    "49.40", "0", "0"));
    // Stored after March's row: March's bonus.
    add_payroll(
        row("EMP001", "Bonus", "2024", "1000", "0", "0", "300", "110", "130", "0", "0", "0", "0"));
    // Another year, and a year written with a blank: neither is 2024.
    add_payroll(row("EMP002", "Mar", "2023", "1700", "0", "0", "0", "187", "221", "8.75", "30.65",
                    "3.50", "3.50"));
    add_payroll(row("EMP002", "Mar", "2024 ", "1700", "0", "0", "0", "187", "221", "8.75", "30.65",
                    "3.50", "3.50"));
    add_payroll(row("EMP004", "Mar", "2024", "5000", "0", "0", "200", "550", "600", "24.75",
                    "86.65", "9.90", "9.90"));
    // No master row: the payroll row's own numbers serve.
    auto apr = row("EMP005", "Apr", "2024", "2500", "0", "0", "0", "275", "325", "12.25", "42.85",
                   "4.90", "4.90");
    apr["name"] = "TAN MEI LING";
    apr["proof_id"] = "950505-05-5555";
    apr["itaxno"] = "";
    add_payroll(apr);

    sql("CREATE TABLE IF NOT EXISTS emp_statutory (e_id TEXT PRIMARY KEY, citizenship TEXT, "
        "tax_resident TEXT, pcb_category TEXT, children TEXT, disabled_self TEXT, "
        "disabled_spouse TEXT, employment_status TEXT, tax_borne_by_employer TEXT, "
        "passport_no TEXT, country_code TEXT, socso_first_at_55 TEXT, no_eis_before_57 TEXT)");
    sql("INSERT INTO emp_statutory VALUES ('EMP001', 'Citizen', 'Yes', '2', '3', 'No', 'No', '2', "
        "'No', '', '', 'No', 'No')");
    sql("INSERT INTO emp_statutory VALUES ('EMP003', 'Non-citizen', 'Yes', '1', '0', 'No', 'No', "
        "'3', 'Yes', 'A12345678', 'GB', 'No', 'No')");
    sql("CREATE TABLE IF NOT EXISTS statutory_employer (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "lhdn_employer_no TEXT, perkeso_employer_code TEXT, ssm_no TEXT, epf_employer_no TEXT, "
        "under_five_employees TEXT)");
    sql("INSERT OR REPLACE INTO statutory_employer VALUES (1, 'E 9876543-21', 'B3200012345X', "
        "'202001012345', '1234-5678', 'No')");
}

std::string fixed_record(const std::vector<FieldSpec>& table, int length) {
    std::string out;
    for (const auto& f : table) {
        EXPECT_EQ(static_cast<int>(out.size()) + 1, f.pos) << "table gap before " << f.value;
        EXPECT_LE(static_cast<int>(f.value.size()), f.width) << f.value;
        std::string pad(static_cast<size_t>(f.width) - f.value.size(), f.fill == 'Z' ? '0' : ' ');
        out += f.fill == 'T' ? f.value + pad : pad + f.value;
    }
    EXPECT_EQ(static_cast<int>(out.size()), length);
    return out;
}

std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        auto end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every record ends in CR LF";
        if (end == std::string::npos)
            break;
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// CP39 (e-Data PCB): header 57 characters, details 136.
std::string cp39_detail(const std::string& tax, const std::string& name, const std::string& ic,
                        const std::string& passport, const std::string& country,
                        const std::string& pcb, const std::string& code) {
    return fixed_record({{1, 1, 'T', "D"},
                         {2, 11, 'Z', tax},
                         {13, 60, 'T', name},
                         {73, 12, 'T', ""},
                         {85, 12, 'T', ic},
                         {97, 12, 'T', passport},
                         {109, 2, 'T', country},
                         {111, 8, 'Z', pcb},
                         {119, 8, 'Z', "0"},
                         {127, 10, 'T', code}},
                        136);
}

// PERKESO SOCSO + EIS, 278 characters in both versions. Version 1.0 (22 July 2022): amounts
// right-justified with spaces, fillers at 239-258 and 259-278. Version 2.0 (13 February 2026):
// amounts zero-filled, the SKBBK share at 239-244, fillers at 245-258 and 259-278.
std::string perkeso_record(const std::string& version, const std::string& period,
                           const PerkesoLine& l) {
    const char amount = version == "1.0" ? 'S' : 'Z';
    std::vector<FieldSpec> table = {{1, 12, 'T', "B3200012345X"}, {13, 20, 'T', "202001012345"},
                                    {33, 12, 'T', l.id},          {45, 150, 'T', l.name},
                                    {195, 6, 'Z', period},        {201, 14, amount, l.wages},
                                    {215, 6, amount, l.socso_er}, {221, 6, amount, l.socso_ee},
                                    {227, 6, amount, l.eis_er},   {233, 6, amount, l.eis_ee}};
    if (version == "1.0") {
        table.push_back({239, 20, 'T', ""});
    } else {
        table.push_back({239, 6, 'Z', l.skbbk});
        table.push_back({245, 14, 'T', ""});
    }
    table.push_back({259, 20, 'T', ""});
    return fixed_record(table, 278);
}

namespace {

std::string joined(const std::vector<std::string>& cells, char separator) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += separator;
        out += cells[i];
    }
    return out;
}

} // namespace

std::vector<std::string> expected_cp39_march() {
    return {
        fixed_record({{1, 1, 'T', "H"},
                      {2, 10, 'Z', "987654321"},
                      {12, 10, 'Z', "123456708"},
                      {22, 4, 'Z', "2024"},
                      {26, 2, 'Z', "3"},
                      {28, 10, 'Z', "67600"},
                      {38, 5, 'Z', "3"},
                      {43, 10, 'Z', "0"},
                      {53, 5, 'Z', "0"}},
                     57),
        // 120.50 of March's row and 300.00 of March's bonus.
        cp39_detail("2506203000", "ALI BIN AHMAD", "850101145678", "", "", "42050", "EMP001"),
        cp39_detail("12345678090", "JOHN SMITH", "", "A12345678", "GB", "5550", "EMP003"),
        cp39_detail("111111100", "LIM AH KOW", "700615081111", "", "", "20000", "EMP004"),
    };
}

std::vector<std::string> expected_perkeso_march(const std::string& version) {
    // March's rows only; wages are basic salary and overtime; no SKBBK before June 2026.
    const std::vector<PerkesoLine> lines = {
        {"850101145678", "ALI BIN AHMAD", "362050", "6125", "1775", "730", "730"},
        {"900202101234", "SITI AMINAH", "180000", "3235", "925", "370", "370"},
        {"F1234567", "JOHN SMITH", "280000", "4940", "1425", "0", "0"},
        {"700615081111", "LIM AH KOW", "500000", "8665", "2475", "990", "990"},
    };
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(perkeso_record(version, "032024", l));
    return out;
}

std::vector<std::string> expected_epf_march() {
    // Member number, IC number, name, wages, employer share, employee share.
    return {
        joined({"12345678", "850101-14-5678", "ALI BIN AHMAD", "4500.00", "585", "495"}, ','),
        joined({"22334455", "900202-10-1234", "SITI AMINAH", "1800.00", "234", "198"}, ','),
        joined({"", "A12345678", "JOHN SMITH", "2800.00", "56", "56"}, ','),
        joined({"99887766", "700615-08-1111", "LIM AH KOW", "5000.00", "600", "550"}, ','),
    };
}

std::vector<std::string> expected_cp8d_2024() {
    // C.P.8D Information Layout - Pin. 2023: name, tax no., IC no., category, status, end
    // date, tax borne, children, child relief, gross, BIK, accommodation, ESOS, exempt
    // allowances, TP1 relief, TP1 zakat, EPF, zakat, PCB, CP38, medical insurance, SOCSO.
    return {
        // Gross 3700 + 3700 + 2000 + 3820.50 + 1000 (both bonuses) cut to 14220; SOCSO and EIS
        // 75.15 cut to 75.
        joined({"ALI BIN AHMAD",
                "02506203000",
                "850101145678",
                "2",
                "2",
                "01-01-2045",
                "2",
                "3",
                "6000",
                "14220",
                "0",
                "0",
                "0",
                "0",
                "0",
                "0.00",
                "1485",
                "10.50",
                "911.50",
                "0.00",
                "0",
                "75"},
               '|'),
        joined({"SITI AMINAH", "",     "900202101234", "1",    "2",    "02-02-2050", "2",
                "0",           "0",    "1800",         "0",    "0",    "0",          "0",
                "0",           "0.00", "198",          "0.00", "0.00", "0.00",       "0",
                "12"},
               '|'),
        joined({"JOHN SMITH", "12345678090", "000000000000", "1",    "3",     "31-08-2024", "1",
                "0",          "0",           "2800",         "0",    "0",     "0",          "0",
                "0",          "0.00",        "56",           "0.00", "55.50", "0.00",       "0",
                "14"},
               '|'),
        // No D.O.B: the 60th birthday from the IC number.
        joined({"LIM AH KOW", "00111111100", "700615081111", "1",    "2",      "15-06-2030", "2",
                "0",          "0",           "5000",         "0",    "0",      "0",          "0",
                "0",          "0.00",        "550",          "0.00", "200.00", "0.00",       "0",
                "34"},
               '|'),
        joined({"TAN MEI LING",
                "",
                "950505055555",
                "1",
                "2",
                "05-05-2055",
                "2",
                "0",
                "0",
                "2500",
                "0",
                "0",
                "0",
                "0",
                "0",
                "0.00",
                "275",
                "0.00",
                "0.00",
                "0.00",
                "0",
                "17"},
               '|'),
    };
}

std::string expected_cp8d_employer_2024() {
    return "0987654321|Orvalis Trading Sdn Bhd|2024";
}

} // namespace ems::test
