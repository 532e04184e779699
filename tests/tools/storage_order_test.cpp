// One employee's year stored in orders a clerk makes (a Bonus before its month, months out of
// order, a late February), read by every reader of a row's month at once: the CP39 and EPF
// files' rows, the PCB history, the month check, CP8D, the EA form and the e-payslips' year to
// date. Each must place every row in the same month.
#include "data/numtext.h"
#include "payroll_fixture.h"
#include "payslip_ytd.h"
#include "reports/ea_form.h"
#include "statutory/agency_rows.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ems;
using namespace ems::statutory;

namespace {

// One stored row: its month text and its PCB (itax); EPF is a tenth of the PCB in every row, so
// that the EPF file's amounts tell the rows apart too.
struct Stored {
    const char* month;
    const char* itax;
    const char* epf;
};

struct Order {
    const char* what;
    std::vector<Stored> rows; // in storage order
    // Of each month 1..3: the PCB amounts CP39 takes, the EPF employee shares the EPF file
    // takes, and the PCB the history counts as already paid before it.
    std::map<int, std::vector<std::string>> cp39, epf;
    std::map<int, Sen> pcb_before;
    // The PCB of the year to date on each row's e-payslip, by storage position.
    std::vector<std::string> ytd_pcb;
    // The Bonus row that belongs to no month, by storage position, or -1.
    int unplaced = -1;
};

// clang-format off
const std::vector<Order> orders = {
    {"a Bonus before its month",
     {{"Bonus", "500", "50"}, {"Jan", "100", "10"}, {"Feb", "200", "20"}},
     {}, {}, {}, {}, 0},
    {"months stored out of order",
     {{"Mar", "300", "30"}, {"Jan", "100", "10"}, {"Bonus", "50", "5"}, {"Feb", "200", "20"}},
     {{1, {"100.00", "50.00"}}, {2, {"200.00"}}, {3, {"300.00"}}},
     {{1, {"10.00", "5.00"}}, {2, {"20.00"}}, {3, {"30.00"}}},
     {{1, 0}, {2, 15000}, {3, 35000}},
     // Mar: Jan, its bonus, Feb, Mar; Jan alone; the bonus after Jan; Feb after Jan's bonus.
     {"650.0", "100.0", "150.0", "350.0"}},
    {"a late February",
     {{"Jan", "100", "10"}, {"Mar", "300", "30"}, {"Bonus", "50", "5"}, {"Feb", "200", "20"}},
     {{1, {"100.00"}}, {2, {"200.00"}}, {3, {"300.00", "50.00"}}},
     {{1, {"10.00"}}, {2, {"20.00"}}, {3, {"30.00", "5.00"}}},
     {{1, 0}, {2, 10000}, {3, 30000}},
     // The February slip holds no March bonus, though the bonus was stored before it.
     {"100.0", "600.0", "650.0", "300.0"}},
};
// clang-format on

const WagesRule remuneration = {{"basic_salary", "convence", "overtime"}};

WagesSettings wages() {
    return {{{"basic_salary"}}, {{"basic_salary", "overtime"}}};
}

TEST(StorageOrder, EveryReaderPlacesEachRowInTheSameMonth) {
    for (const Order& o : orders) {
        SCOPED_TRACE(o.what);
        test::WorkDir work;
        test::add_employee({{"e_id", "E1"}, {"name", "Aminah"}, {"dob", "1990-05-01"}});
        std::vector<long long> ids;
        std::vector<payslips::SlipKey> slips;
        for (const Stored& s : o.rows) {
            ids.push_back(std::stoll(test::add_payroll({{"e_id", "E1"},
                                                        {"name", "Aminah"},
                                                        {"month", s.month},
                                                        {"year", "2025"},
                                                        {"dob", "1990-05-01"},
                                                        {"basic_salary", "3000"},
                                                        {"convence", "0"},
                                                        {"overtime", "0"},
                                                        {"epf", s.epf},
                                                        {"itax", s.itax}})));
            slips.push_back({ids.back(), "E1", s.month});
        }
        auto db = open_db();
        const std::string unplaced = o.unplaced < 0
                                         ? std::string()
                                         : "Bonus payroll row " + std::to_string(ids[o.unplaced]) +
                                               " of 2025 of employee 'E1' belongs to no month";
        const auto names = [&](const std::vector<Fault>& faults) {
            std::string all;
            for (const auto& f : faults)
                all += f.reason + "\n";
            return all;
        };

        for (int month = 1; month <= 3; ++month) {
            SCOPED_TRACE(month);
            const MonthRecords files = select_month(db, {2025, month}, wages());
            const PcbPayslip slip{"E1", "2025", month, false, std::nullopt};
            const auto history = read_pcb_history(db, slip, remuneration);
            if (o.unplaced >= 0) {
                // Listed to mend by both files of every month, refused by PCB.
                EXPECT_NE(names(files.cp39_faults).find(unplaced), std::string::npos);
                EXPECT_NE(names(files.epf_faults).find(unplaced), std::string::npos);
                ASSERT_TRUE(std::holds_alternative<Refusal>(history));
                EXPECT_NE(std::get<Refusal>(history).message.find(unplaced), std::string::npos);
                continue;
            }
            EXPECT_TRUE(files.cp39_faults.empty()) << names(files.cp39_faults);
            ASSERT_EQ(files.cp39.size(), 1u);
            ASSERT_EQ(files.epf.size(), 1u);
            EXPECT_EQ(files.cp39[0].pcb, o.cp39.at(month));
            EXPECT_EQ(files.epf[0].employee_share, o.epf.at(month));
            ASSERT_TRUE(std::holds_alternative<PcbHistory>(history))
                << std::get<Refusal>(history).message;
            EXPECT_EQ(std::get<PcbHistory>(history).so_far.pcb, o.pcb_before.at(month));
        }

        // The month check of the Bonus rows: the one of no month is listed with its row named.
        const auto bonus_rows = month_rows(db, "Bonus", "2025");
        ASSERT_EQ(bonus_rows.size(), 1u);
        std::string reasons;
        for (const auto& r : bonus_rows[0].refusals)
            reasons += r + "\n";
        if (o.unplaced >= 0)
            EXPECT_NE(reasons.find(unplaced), std::string::npos) << reasons;
        else
            EXPECT_EQ(reasons.find("no month"), std::string::npos) << reasons;

        // CP8D and the EA form count every row of the year, one of no month too, named.
        const YearRecords year = select_year(db, 2025, remuneration.columns, 200000);
        EXPECT_EQ(year.rows, static_cast<int>(o.rows.size()));
        ASSERT_EQ(year.employees.size(), 1u);
        EXPECT_EQ(year.employees[0].pcb.size(), o.rows.size());
        const auto ea = reports::ea_year_notices(db, "E1", "2025");
        if (o.unplaced >= 0) {
            ASSERT_EQ(year.notices.size(), 1u);
            EXPECT_NE(year.notices[0].find(unplaced), std::string::npos) << year.notices[0];
            ASSERT_EQ(ea.size(), 1u);
            EXPECT_NE(ea[0].find(unplaced), std::string::npos) << ea[0];
        } else {
            EXPECT_TRUE(year.notices.empty());
            EXPECT_TRUE(ea.empty());
        }

        const auto ytd = payslips::year_to_date(db, "2025", slips);
        for (size_t i = 0; i < slips.size(); ++i) {
            SCOPED_TRACE(o.rows[i].month);
            const auto& y = ytd.at(slips[i].id);
            if (o.unplaced >= 0) {
                ASSERT_TRUE(std::holds_alternative<payslips::YtdRefusal>(y));
                EXPECT_NE(std::get<payslips::YtdRefusal>(y).reason.find(unplaced),
                          std::string::npos);
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<payslips::YearToDate>(y))
                << std::get<payslips::YtdRefusal>(y).reason;
            EXPECT_EQ(number_text(std::get<payslips::YearToDate>(y).pcb), o.ytd_pcb[i]);
        }
    }
}

} // namespace
