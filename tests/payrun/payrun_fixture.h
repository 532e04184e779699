#pragma once
// The ten-employee company of the Pay Run tests, for February 2026 (28 days), and helpers that
// drive the Pay Run window.
#include "payrun/payrun.h"
#include "support/workdir.h"

#include <QCheckBox>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace ems::test {

struct FixtureEmployee {
    const char* code;
    const char* name;
    const char* doj;
    const char* resigned;
    const char* status;
    const char* salary;
    bool profile;
};

// E01 a whole month; E02 joins on the 15th; E03 leaves on the 10th; E04 has 3 unpaid days;
// E05 4 hours' overtime on a rest day; E06 no statutory profile; E07 paid for February already;
// E08 inactive; E09 no D.O.J; E10 LHDN's worked example (category 3, three children, RM5,500).
inline const std::vector<FixtureEmployee>& fixture_employees() {
    static const std::vector<FixtureEmployee> e = {
        {"E01", "Aina", "2020-01-06", "", "Active", "2800", true},
        {"E02", "Badrul", "2026-02-15", "", "Active", "2800", true},
        {"E03", "Chong", "2019-05-01", "2026-02-10", "Active", "2800", true},
        {"E04", "Devi", "2018-03-01", "", "Active", "2800", true},
        {"E05", "Ehsan", "2021-07-01", "", "Active", "2600", true},
        {"E06", "Farah", "2019-01-01", "", "Active", "2000", false},
        {"E07", "Gopal", "2017-01-01", "", "Active", "3500", true},
        {"E08", "Hana", "2016-01-01", "", "Inactive", "2500", true},
        {"E09", "Irfan", "", "", "Active", "2500", true},
        {"E10", "Jamal", "2015-01-01", "", "Active", "5500", true},
    };
    return e;
}

inline void add_employee(const FixtureEmployee& e) {
    sql("insert into emp_salary (e_id, designation, name, age, gender, email, hr_location, doj, "
        "dob, experience, proof_id, contact, status, address, month, year, basic_salary, t_days, "
        "absent_days, medical, pf, convence, net_salary, salary_receipt, epfno, epf, epfempr, "
        "itaxno, itax, soscono, socso, socsoempr, sip, sipempr, overtime, zakat, deduction, "
        "date_resigned) values (?1, 'Clerk', ?2, '36', 'F', '', 'KL', ?3, '1990-01-01', '', "
        "'900101-14-5678', '', ?4, 'Jalan 1', 'Jan', '2026', ?5, '28', '0', '', '', '0', '', '', "
        "'EPF' || ?1, '0', '0', 'IT' || ?1, '0', 'SO' || ?1, '0', '0', '0', '0', '0', '0.00', "
        "'0', ?6)",
        {e.code, e.name, e.doj, e.status, e.salary, e.resigned});
    if (e.profile)
        sql("insert into emp_statutory (e_id, citizenship, tax_resident, pcb_category, children, "
            "disabled_self, disabled_spouse, employment_status, tax_borne_by_employer, "
            "passport_no, country_code, socso_first_at_55, no_eis_before_57) values (?, "
            "'Citizen', 'Yes', ?, ?, 'No', 'No', '2', 'No', '', '', 'No', 'No')",
            {e.code, std::string(e.code) == "E10" ? "3" : "1",
             std::string(e.code) == "E10" ? "3" : "0"});
}

// A stored payroll row with its amounts.
inline void add_payroll(const std::string& code, const std::string& month,
                        const std::string& salary, const std::string& epf, const std::string& itax,
                        const std::string& net, const std::string& year = "2026") {
    sql("insert into emp_payroll (e_id, name, month, year, basic_salary, t_days, absent_days, "
        "convence, overtime, deduction, zakat, epf, epfempr, socso, socsoempr, sip, sipempr, "
        "itax, net_salary) values (?1, ?1, ?2, ?7, ?3, '31', '0', '0', '0', '0', '0', ?4, '0', "
        "'0', '0', '0', '0', ?5, ?6)",
        {code, month, salary, epf, itax, net, year});
}

inline void make_company() {
    for (const auto& e : fixture_employees())
        add_employee(e);
    // January of those employed then; E10's as LHDN's example has it (PCB RM110.00).
    for (const auto& e : fixture_employees())
        if (std::string("E01 E03 E04 E05 E06 E07").find(e.code) != std::string::npos)
            add_payroll(e.code, "Jan", e.salary, "0", "0", "2500");
    add_payroll("E10", "Jan", "5500", "605", "110", "4746.85");
    // E07 is paid for February already.
    add_payroll("E07", "Feb", "3500", "385", "0", "3000");
}

// The row of a code in a run (throws when it has none), and whether a text mentions a part.
inline const payrun::RunRow& row_in(const payrun::Run& run, const std::string& code) {
    for (const auto& r : run.rows)
        if (r.e_id == code)
            return r;
    throw std::runtime_error("no row " + code);
}
inline bool mentions(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

inline payrunClass* open_payrun() {
    auto* w = new payrunClass(nullptr);
    w->show();
    return w;
}

inline void type_in(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

inline void prepare_month(payrunClass* w, const QString& month, const QString& year) {
    w->var_month->setCurrentText(month);
    type_in(w->var_year, year);
    w->btn_prepare->click();
}

} // namespace ems::test
