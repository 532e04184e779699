// The agency files written from plain records. The expected records are built here from field
// tables (position, width, fill) typed from the agencies' layouts, not from the writer's own
// layout data, and compared byte for byte.
#include "statutory/agency_files.h"

#include "agency_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ems::statutory;
using ems::test::cp39_detail;
using ems::test::crlf_lines;
using ems::test::fixed_record;
using ems::test::perkeso_record;
using ems::test::PerkesoLine;

namespace {

bool has_refusal(const AgencyFile& f, const std::string& code, const std::string& field,
                 const std::string& reason_part) {
    for (const auto& r : f.refusals)
        if (r.code == code && r.field == field && r.reason.find(reason_part) != std::string::npos)
            return true;
    return false;
}

std::string listed(const AgencyFile& f) {
    return refusal_lines(f.refusals);
}

constexpr YearMonth march_2024{2024, 3};

// --- CP39 -----------------------------------------------------------------------------------

Cp39Employer cp39_employer() {
    return {"E 1234567-08", "E9876543210"};
}

std::vector<Cp39Employee> cp39_employees() {
    return {
        // The month's row and its Bonus row: 120.50 + 300.00.
        {"EMP001",
         "ALI BIN AHMAD",
         "SG 2506203-00(0)",
         "850101-14-5678",
         "",
         "",
         {"120.50", "300"}},
        {"EMP002", "SITI AMINAH", "", "900202-10-1234", "", "", {"0", "0.00"}},
        {"EMP003", "JOHN SMITH", "IG12345678090", "", "A12345678", "GB", {"55.5"}},
    };
}

std::string cp39_header(const std::string& total, const std::string& count) {
    return fixed_record({{1, 1, 'T', "H"},
                         {2, 10, 'Z', "123456708"},
                         {12, 10, 'Z', "9876543210"},
                         {22, 4, 'Z', "2024"},
                         {26, 2, 'Z', "3"},
                         {28, 10, 'Z', total},
                         {38, 5, 'Z', count},
                         {43, 10, 'Z', "0"},
                         {53, 5, 'Z', "0"}},
                        57);
}

TEST(Cp39File, RecordsMatchTheFieldTableAndTheHeaderTotalsTheRecords) {
    const auto* layout = cp39_layout_for(march_2024);
    ASSERT_NE(layout, nullptr);
    auto f = write_cp39(*layout, march_2024, cp39_employer(), cp39_employees());
    ASSERT_TRUE(f.refusals.empty()) << listed(f);
    auto lines = crlf_lines(f.bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], cp39_header("47600", "2"));
    EXPECT_EQ(lines[1], cp39_detail("2506203000", "ALI BIN AHMAD", "850101145678", "", "", "42050",
                                    "EMP001"));
    EXPECT_EQ(lines[2],
              cp39_detail("12345678090", "JOHN SMITH", "", "A12345678", "GB", "5550", "EMP003"));
    EXPECT_EQ(f.records, 2);
    // The header's figures read back from its own positions equal the details'.
    EXPECT_EQ(std::stoll(lines[0].substr(27, 10)),
              std::stoll(lines[1].substr(110, 8)) + std::stoll(lines[2].substr(110, 8)));
    EXPECT_EQ(std::stoi(lines[0].substr(37, 5)), static_cast<int>(lines.size()) - 1);
    EXPECT_FALSE(f.notices.empty());
}

struct Cp39Fault {
    const char* what;
    void (*mend)(Cp39Employer&, Cp39Employee&);
    std::string code;
    std::string field;
    std::string reason;
};

TEST(Cp39File, EveryFaultRefusesTheWholeFileAndIsListed) {
    const std::vector<Cp39Fault> cases = {
        {"name too long", [](Cp39Employer&, Cp39Employee& e) { e.name = std::string(61, 'A'); },
         "EMP001", "name", "does not fit its 60 characters"},
        {"name outside ASCII", [](Cp39Employer&, Cp39Employee& e) { e.name = "ZO\xC3\x8B TAN"; },
         "EMP001", "name", "outside ASCII"},
        {"missing tax number", [](Cp39Employer&, Cp39Employee& e) { e.tax_no = ""; }, "EMP001",
         "income tax number", "is missing"},
        {"letters in the tax number",
         [](Cp39Employer&, Cp39Employee& e) { e.tax_no = "SG 25062X3000"; }, "EMP001",
         "income tax number", "letters"},
        {"tax number too long",
         [](Cp39Employer&, Cp39Employee& e) { e.tax_no = "SG 123456789012"; }, "EMP001",
         "income tax number", "does not fit its 11 digits"},
        {"neither IC nor passport",
         [](Cp39Employer&, Cp39Employee& e) {
             e.ic = "";
             e.passport = "";
         },
         "EMP001", "IC number", "passport"},
        {"IC number with letters, not the profile's passport",
         [](Cp39Employer&, Cp39Employee& e) { e.ic = "A1234567"; }, "EMP001", "IC number",
         "is neither a Malaysian IC number nor the passport number"},
        {"PCB not a number",
         [](Cp39Employer&, Cp39Employee& e) {
             e.pcb = {"120.50", "3,00"};
         },
         "EMP001", "PCB", "does not read as an amount"},
        {"PCB too large for its field",
         [](Cp39Employer&, Cp39Employee& e) { e.pcb = {"1000000.00"}; }, "EMP001", "PCB",
         "does not fit its 8 digits"},
        {"employee code too long", [](Cp39Employer&, Cp39Employee& e) { e.code = "EMP0000000001"; },
         "EMP0000000001", "employee code", "does not fit its 10 characters"},
        {"head office number missing",
         [](Cp39Employer& r, Cp39Employee&) { r.head_office_no = ""; }, "",
         "LHDN employer number (head office)", "is missing"},
        {"branch number with letters",
         [](Cp39Employer& r, Cp39Employee&) { r.branch_no = "E 12A45"; }, "",
         "LHDN employer number (branch)", "letters"},
    };
    const auto* layout = cp39_layout_for(march_2024);
    ASSERT_NE(layout, nullptr);
    for (const auto& c : cases) {
        auto employer = cp39_employer();
        auto employees = cp39_employees();
        c.mend(employer, employees[0]);
        auto f = write_cp39(*layout, march_2024, employer, employees);
        EXPECT_TRUE(f.bytes.empty()) << c.what;
        EXPECT_TRUE(has_refusal(f, c.code, c.field, c.reason)) << c.what << ":\n" << listed(f);
    }
}

TEST(Cp39File, ListsTheFaultsOfEveryRowAtOnce) {
    auto employees = cp39_employees();
    employees[0].tax_no = "";
    employees[2].name = std::string(70, 'J');
    employees[2].country = "GBR";
    auto f = write_cp39(*cp39_layout_for(march_2024), march_2024, cp39_employer(), employees);
    EXPECT_TRUE(f.bytes.empty());
    EXPECT_EQ(f.refusals.size(), 3u) << listed(f);
    EXPECT_TRUE(has_refusal(f, "EMP001", "income tax number", "is missing"));
    EXPECT_TRUE(has_refusal(f, "EMP003", "name", "does not fit"));
    EXPECT_TRUE(has_refusal(f, "EMP003", "country code", "does not fit its 2 characters"));
}

TEST(Cp39File, AnEmployeeWithoutPcbNeedsNoTaxNumberAndAMonthWithoutPcbIsRefused) {
    auto employees = cp39_employees();
    employees[1].tax_no = "";
    employees[1].ic = "";
    employees[1].pcb = {"", "  "}; // left empty: nothing deducted
    auto f = write_cp39(*cp39_layout_for(march_2024), march_2024, cp39_employer(), employees);
    EXPECT_TRUE(f.refusals.empty()) << listed(f);
    EXPECT_EQ(f.records, 2);

    std::vector<Cp39Employee> none = {employees[1]};
    auto g = write_cp39(*cp39_layout_for(march_2024), march_2024, cp39_employer(), none);
    EXPECT_TRUE(g.bytes.empty());
    EXPECT_TRUE(has_refusal(g, "", "PCB", "no employee has PCB"));
}

// --- PERKESO --------------------------------------------------------------------------------

PerkesoEmployer perkeso_employer() {
    return {"B3200012345X", "202001012345"};
}

std::vector<PerkesoEmployee> perkeso_employees() {
    return {
        // basic_salary + overtime of the month's row.
        {"EMP001",
         "ALI BIN AHMAD",
         "850101-14-5678",
         "",
         "",
         {"3500", "120.50"},
         {"63.05"},
         {"18.00"},
         {"7.30"},
         {"7.30"}},
        {"EMP003",
         "JOHN SMITH",
         "",
         "F1234567",
         "A12345678",
         {"2800.00"},
         {"49.40"},
         {"14.25"},
         {"0"},
         {"0"}},
    };
}

constexpr FileDay made_today{2027, 1, 4};

TEST(PerkesoFile, RecordsMatchTheFieldTableOfTheVersionInForceOnTheDayMade) {
    struct Case {
        const char* what;
        FileDay made;
        YearMonth month;
        std::string version, period;
        std::string skbbk_ali; // written, or "" where the version has no field
    };
    const std::vector<Case> cases = {
        {"before October 2026: version 1.0", {2024, 4, 10}, march_2024, "1.0", "032024", ""},
        {"the last day of version 1.0", {2026, 9, 30}, {2026, 8}, "1.0", "082026", ""},
        {"from 1 October 2026: version 2.0", {2026, 10, 1}, {2026, 8}, "2.0", "082026", "1235"},
        {"January 2027 made today", made_today, {2027, 1}, "2.0", "012027", "1235"},
        {"an old month made today: version 2.0 too", made_today, march_2024, "2.0", "032024",
         "1235"},
    };
    for (const auto& c : cases) {
        auto employees = perkeso_employees();
        employees[0].skbbk_employee = {"12.35"}; // as the row selection splits it
        auto f = write_perkeso(c.made, c.month, perkeso_employer(), employees);
        ASSERT_TRUE(f.refusals.empty()) << c.what << listed(f);
        auto lines = crlf_lines(f.bytes);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        PerkesoLine ali{"850101145678", "ALI BIN AHMAD", "362050", "6305", "1800", "730", "730"};
        ali.skbbk = c.skbbk_ali;
        EXPECT_EQ(lines[0], perkeso_record(c.version, c.period, ali)) << c.what;
        // Without an IC number the SOCSO number identifies the employee.
        EXPECT_EQ(lines[1],
                  perkeso_record(c.version, c.period,
                                 {"F1234567", "JOHN SMITH", "280000", "4940", "1425", "0", "0"}))
            << c.what;
        // A version without the field says what it left out.
        bool left_out = false;
        for (const auto& n : f.notices)
            left_out =
                left_out || n.find("no field for the SKBBK share: RM12.35") != std::string::npos;
        EXPECT_EQ(left_out, c.skbbk_ali.empty()) << c.what;
    }
}

TEST(PerkesoFile, DaysBeforeTheCombinedFileHaveNoLayout) {
    EXPECT_EQ(perkeso_layout_for({2022, 7, 21}), nullptr);
    EXPECT_EQ(perkeso_layout_for({2022, 7, 22})->version, "1.0");
    EXPECT_EQ(perkeso_layout_for({2026, 9, 30})->version, "1.0");
    EXPECT_EQ(perkeso_layout_for({2026, 10, 1})->version, "2.0");
    auto f = write_perkeso({2022, 7, 1}, {2022, 6}, perkeso_employer(), perkeso_employees());
    EXPECT_TRUE(f.bytes.empty());
    EXPECT_FALSE(f.refusals.empty());
}

struct PerkesoFault {
    const char* what;
    void (*mend)(PerkesoEmployer&, PerkesoEmployee&);
    std::string code;
    std::string field;
    std::string reason;
};

TEST(PerkesoFile, EveryFaultRefusesTheWholeFileAndIsListed) {
    const std::vector<PerkesoFault> cases = {
        {"name too long",
         [](PerkesoEmployer&, PerkesoEmployee& e) { e.name = std::string(151, 'A'); }, "EMP001",
         "name", "does not fit its 150 characters"},
        {"name outside ASCII",
         [](PerkesoEmployer&, PerkesoEmployee& e) { e.name = "MU\xC3\x91OZ"; }, "EMP001", "name",
         "outside ASCII"},
        {"no identity at all",
         [](PerkesoEmployer&, PerkesoEmployee& e) {
             e.ic = "";
             e.socso_no = "";
             e.passport = "";
         },
         "EMP001", "IC number", "is missing"},
        {"IC number of 11 digits",
         [](PerkesoEmployer&, PerkesoEmployee& e) { e.ic = "850101-14-567"; }, "EMP001",
         "IC number", "not 12 digits"},
        {"wages not a number",
         [](PerkesoEmployer&, PerkesoEmployee& e) {
             e.wages = {"3500", "abc"};
         },
         "EMP001", "wages", "does not read as an amount"},
        {"share too large",
         [](PerkesoEmployer&, PerkesoEmployee& e) { e.socso_employer = {"10000.00"}; }, "EMP001",
         "SOCSO employer", "does not fit its 6 digits"},
        {"employer code missing",
         [](PerkesoEmployer& r, PerkesoEmployee&) { r.employer_code = ""; }, "",
         "PERKESO employer code", "is missing"},
        {"registration number too long",
         [](PerkesoEmployer& r, PerkesoEmployee&) { r.ssm_no = "202001012345 (1234567-X) LTD"; },
         "", "company registration number (SSM)", "does not fit its 20 characters"},
    };
    for (const auto& c : cases) {
        auto employer = perkeso_employer();
        auto employees = perkeso_employees();
        c.mend(employer, employees[0]);
        auto f = write_perkeso(made_today, march_2024, employer, employees);
        EXPECT_TRUE(f.bytes.empty()) << c.what;
        EXPECT_TRUE(has_refusal(f, c.code, c.field, c.reason)) << c.what << ":\n" << listed(f);
    }
}

// --- EPF ------------------------------------------------------------------------------------

std::vector<EpfEmployee> epf_employees() {
    return {
        // The month's row and its Bonus row.
        {"EMP001",
         "ALI BIN AHMAD",
         "12345678",
         "850101-14-5678",
         "",
         {"3500", "1000.50"},
         {"455", "130"},
         {"385", "111"}},
        {"EMP003", "SMITH, JOHN \"JACK\"", "", "", "A12345678", {"2800.00"}, {"56"}, {"56"}},
    };
}

// The columns of KWSP's file, left to right.
std::string epf_line(const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? "," : "") + cells[i];
    return out;
}

TEST(EpfFile, LinesMatchTheColumns) {
    const auto* layout = epf_layout_for(march_2024);
    ASSERT_NE(layout, nullptr);
    auto f = write_epf(*layout, epf_employees());
    ASSERT_TRUE(f.refusals.empty()) << listed(f);
    auto lines = crlf_lines(f.bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              epf_line({"12345678", "850101-14-5678", "ALI BIN AHMAD", "4500.50", "585", "496"}));
    // A name with a comma or quote is one quoted cell.
    EXPECT_EQ(lines[1],
              epf_line({"", "A12345678", "\"SMITH, JOHN \"\"JACK\"\"\"", "2800.00", "56", "56"}));
}

struct EpfFault {
    const char* what;
    void (*mend)(EpfEmployee&);
    std::string field;
    std::string reason;
};

TEST(EpfFile, EveryFaultRefusesTheWholeFileAndIsListed) {
    const std::vector<EpfFault> cases = {
        {"employer share with sen", [](EpfEmployee& e) { e.employer_share = {"455.50"}; },
         "EPF employer", "455.50 is not whole ringgit"},
        {"employee share not a number", [](EpfEmployee& e) { e.employee_share = {"RM385"}; },
         "EPF employee", "does not read as an amount"},
        {"letters in the member number", [](EpfEmployee& e) { e.member_no = "1234X678"; },
         "EPF member number", "letters"},
        {"neither IC nor passport",
         [](EpfEmployee& e) {
             e.ic = "";
             e.passport = "";
         },
         "IC number", "passport"},
        {"name with a line break", [](EpfEmployee& e) { e.name = "ALI\nAHMAD"; }, "name",
         "control character"},
        {"name missing", [](EpfEmployee& e) { e.name = " "; }, "name", "is missing"},
    };
    const auto* layout = epf_layout_for(march_2024);
    for (const auto& c : cases) {
        auto employees = epf_employees();
        c.mend(employees[0]);
        auto f = write_epf(*layout, employees);
        EXPECT_TRUE(f.bytes.empty()) << c.what;
        EXPECT_TRUE(has_refusal(f, "EMP001", c.field, c.reason)) << c.what << ":\n" << listed(f);
    }
}

// --- CP8D -----------------------------------------------------------------------------------

std::vector<Cp8dEmployee> cp8d_employees() {
    return {
        {"EMP001",
         "ALI BIN AHMAD",
         "SG 2506203-00(0)",
         "850101-14-5678",
         "2",
         "2",
         "",
         "No",
         "3",
         6000,
         {"3500", "3500", "1000.99"},
         {"385", "385", "111"},
         {"10.50", "0"},
         {"120.50", "120.50", "300"},
         {"17.75", "17.75", "7.30", "7.30"}},
        {"EMP003",
         "JOHN SMITH",
         "",
         "",
         "1",
         "3",
         "2024-08-31",
         "Yes",
         "0",
         0,
         {"2800"},
         {"0"},
         {},
         {"55.5"},
         {"14.25"}},
        // No remuneration in the year: no line, and nothing of it is checked.
        {"EMP004", "", "", "", "9", "9", "", "", "", 0, {"0"}, {}, {}, {}, {}},
    };
}

TEST(Cp8dFile, LinesHoldTheTwentyTwoFieldsOfThe2023Layout) {
    auto employees = cp8d_employees();
    employees[0].end_date = "2045-01-01"; // the 60th birthday, given by the row selection
    const auto* layout = cp8d_layout_for(2024);
    ASSERT_NE(layout, nullptr);
    auto f = write_cp8d(*layout, employees);
    ASSERT_TRUE(f.refusals.empty()) << listed(f);
    auto lines = crlf_lines(f.bytes);
    ASSERT_EQ(lines.size(), 2u);
    // C.P.8D Information Layout - Pin. 2023, fields 1 to 22.
    const std::vector<std::string> ali = {
        "ALI BIN AHMAD",
        "02506203000",
        "850101145678",
        "2",
        "2",
        "01-01-2045",
        "2",
        "3",
        "6000",
        "8000", // 8000.99 cut
        "0",
        "0",
        "0",
        "0",
        "0",
        "0.00",
        "881",
        "10.50",
        "541.00",
        "0.00",
        "0",
        "50", // 50.10 cut
    };
    const std::vector<std::string> john = {
        "JOHN SMITH", "",     "000000000000",
        "1",          "3",    "31-08-2024",
        "1",          "0",    "0",
        "2800",       "0",    "0",
        "0",          "0",    "0",
        "0.00",       "0",    "0.00",
        "55.50",      "0.00", "0",
        "14",
    };
    auto join = [](const std::vector<std::string>& v) {
        EXPECT_EQ(v.size(), 22u);
        std::string out;
        for (size_t i = 0; i < v.size(); ++i)
            out += (i ? "|" : "") + v[i];
        return out;
    };
    EXPECT_EQ(lines[0], join(ali));
    EXPECT_EQ(lines[1], join(john));
}

TEST(Cp8dFile, EmployerFileIsENumberNameAndYear) {
    auto f = write_cp8d_employer(*cp8d_layout_for(2024), 2024, {"E 1234567-08", "ORVALIS SDN BHD"});
    ASSERT_TRUE(f.refusals.empty()) << listed(f);
    EXPECT_EQ(f.bytes, "0123456708|ORVALIS SDN BHD|2024\r\n");
    EXPECT_EQ(cp8d_file_name("E 1234567-08", 2024), "P0123456708_2024.txt");
    EXPECT_EQ(cp8d_employer_file_name("E 1234567-08", 2024), "M0123456708_2024.txt");

    auto g = write_cp8d_employer(*cp8d_layout_for(2024), 2024, {"", "A|B"});
    EXPECT_TRUE(g.bytes.empty());
    EXPECT_TRUE(has_refusal(g, "", "LHDN employer number (head office)", "is missing"));
    EXPECT_TRUE(has_refusal(g, "", "company name", "separates the fields"));
}

struct Cp8dFault {
    const char* what;
    void (*mend)(Cp8dEmployee&);
    std::string field;
    std::string reason;
};

TEST(Cp8dFile, EveryFaultRefusesTheWholeFileAndIsListed) {
    const std::vector<Cp8dFault> cases = {
        {"name with the separator", [](Cp8dEmployee& e) { e.name = "ALI | AHMAD"; }, "name",
         "separates the fields"},
        {"name too long", [](Cp8dEmployee& e) { e.name = std::string(61, 'A'); }, "name",
         "does not fit its 60 characters"},
        {"letters in the tax number", [](Cp8dEmployee& e) { e.tax_no = "SG 25X"; },
         "income tax number", "letters"},
        {"category not 1 to 3", [](Cp8dEmployee& e) { e.category = "4"; }, "PCB category",
         "not one of the codes"},
        {"status not 1 to 6", [](Cp8dEmployee& e) { e.status = "0"; }, "employment status",
         "not one of the codes"},
        {"end date not a date", [](Cp8dEmployee& e) { e.end_date = "2045-02-30"; },
         "retirement or end-of-contract date", "not a date"},
        {"children not a number", [](Cp8dEmployee& e) { e.children = "two"; }, "children",
         "whole number"},
        {"gross not a number",
         [](Cp8dEmployee& e) {
             e.gross = {"3500", "n/a"};
         },
         "gross remuneration", "does not read as an amount"},
        {"zakat not a number", [](Cp8dEmployee& e) { e.zakat = {"-5"}; }, "zakat", "below zero"},
    };
    const auto* layout = cp8d_layout_for(2024);
    for (const auto& c : cases) {
        auto employees = cp8d_employees();
        employees[0].end_date = "2045-01-01";
        c.mend(employees[0]);
        auto f = write_cp8d(*layout, employees);
        EXPECT_TRUE(f.bytes.empty()) << c.what;
        EXPECT_TRUE(has_refusal(f, "EMP001", c.field, c.reason)) << c.what << ":\n" << listed(f);
    }
}

TEST(Cp8dFile, YearsBeforeThe2023LayoutAreNotCarried) {
    EXPECT_EQ(cp8d_layout_for(2022), nullptr);
    EXPECT_NE(cp8d_layout_for(2023), nullptr);
}

// --- Shared pieces --------------------------------------------------------------------------

TEST(AgencyNumbers, DigitsOfStoredNumbers) {
    struct Case {
        const char* stored;
        std::optional<std::string> digits;
    };
    const std::vector<Case> cases = {
        {"E 1234567-08", "123456708"},
        {"SG 2506203-00(0)", "2506203000"},
        {"IG12345678090", "12345678090"},
        {"  2900030000 ", "2900030000"},
        {"", ""},
        {"SG 25X03", std::nullopt},
        {"ABC123", std::nullopt}, // three letters are not a prefix
        {"1234;DROP", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_digits(c.stored), c.digits) << c.stored;
}

TEST(AgencyNumbers, FileNamesHoldOnlyTheDigitsOfTheNumbers) {
    // LHDN's name: the 10-digit employer number, the month, '_' and the year.
    EXPECT_EQ(cp39_file_name({"E 1234567-08", ""}, march_2024), "012345670803_2024.txt");
    EXPECT_EQ(cp39_file_name({"E 9876543210", ""}, {2027, 1}), "987654321001_2027.txt");
    EXPECT_EQ(cp39_file_name({"../../etc/x", ""}, march_2024), "000000000003_2024.txt");
    EXPECT_EQ(perkeso_file_name(march_2024), "SOCSO_EIS_032024.txt");
    EXPECT_EQ(epf_file_name("1234-5678", march_2024), "EPF_12345678_202403.csv");
    EXPECT_EQ(epf_file_name("", march_2024), "EPF_202403.csv");
}

TEST(AgencyLayouts, EveryLayoutCarriesItsSourceAndItsFieldsAddUp) {
    for (const auto& l : cp39_layouts()) {
        EXPECT_FALSE(l.source.empty());
        EXPECT_EQ(l.header.length(), 57);
        EXPECT_EQ(l.detail.length(), 136);
    }
    for (const auto& l : perkeso_layouts()) {
        EXPECT_FALSE(l.source.empty());
        EXPECT_EQ(l.record.length(), 278);
    }
    for (const auto& l : epf_layouts())
        EXPECT_FALSE(l.source.empty());
    for (const auto& l : cp8d_layouts()) {
        EXPECT_FALSE(l.source.empty());
        EXPECT_EQ(l.employee_fields.size(), 22u);
    }
}

} // namespace
