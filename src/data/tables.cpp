#include "data/tables.h"

namespace ems::tables {

const std::vector<std::string>& emp_salary_columns() {
    static const std::vector<std::string> cols = {
        "e_id",        "designation",  "name",    "age",        "gender",       "email",
        "hr_location", "doj",          "dob",     "experience", "proof_id",     "contact",
        "status",      "address",      "month",   "year",       "basic_salary", "t_days",
        "absent_days", "medical",      "pf",      "convence",   "net_salary",   "salary_receipt",
        "epfno",       "epf",          "epfempr", "itaxno",     "itax",         "soscono",
        "socso",       "socsoempr",    "sip",     "sipempr",    "overtime",     "zakat",
        "deduction",   "date_resigned"};
    return cols;
}

const std::vector<std::string>& user_columns() {
    static const std::vector<std::string> cols = {"uid",    "name",  "pass",   "utype",
                                                  "status", "email", "contact"};
    return cols;
}

const std::vector<std::string>& storeinfo_columns() {
    static const std::vector<std::string> cols = {"sid", "store_name", "license", "address",
                                                  "no_majikan_e"};
    return cols;
}

const std::vector<std::string>& emp_payroll_columns() {
    static const std::vector<std::string> cols = [] {
        auto c = emp_salary_columns();
        c.push_back("txt1");
        return c;
    }();
    return cols;
}

} // namespace ems::tables
