#include "screens.h"

#include "data/db.h"
#include "data/passwords.h"
#include "masterdata/adminemployee.h"
#include "masterdata/store.h"
#include "masterdata/user.h"

namespace {

void add_sample_employees() {
    auto db = ems::open_db();
    if (!ems::query(db, "select 1 from emp_salary limit 1").empty())
        return;
    const std::vector<std::vector<ems::Value>> rows = {
        {"007", "Clerk", "Aminah binti Ali", "2019-03-01", "900101-14-5678", "EPF123", "SOC77",
         "SG 1234", "330.0", "390.0", "14.75", "51.65", "0.0", "5.9", "5.9", "3000.0", "",
         "Active"},
        {"0012", "Driver", "Tan Wei Ming", "2021-7-15", "880202-10-1234", "EPF456", "SOC88",
         "SG 5678", "220.0", "260.0", "9.75", "34.15", "0.0", "3.9", "3.9", "2000.0", "2024-01-31",
         "Inactive"},
        {"E100", "Manager", "Rajesh a/l Kumar", "2015-01-05", "750505-08-4321", "EPF789", "SOC99",
         "SG 9012", "880.0", "960.0", "19.75", "69.05", "450.0", "7.9", "7.9", "8000.0", "",
         "Active"},
    };
    SQLite::Transaction tx(db);
    for (const auto& r : rows)
        ems::execute(db,
                     "insert into emp_salary (e_id, designation, name, doj, proof_id, epfno, "
                     "soscono, itaxno, epf, epfempr, socso, socsoempr, itax, sip, sipempr, "
                     "basic_salary, date_resigned, status) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     r);
    tx.commit();
}

template <class W> void load_first_row(W* w, ems::kit::RecordTable* table) {
    if (table->row_count() == 0)
        return;
    table->view()->setCurrentIndex(table->model()->index(0, 0));
    w->get_data(0);
}

ems::screens::Register employee("adminemployee", [](QWidget* owner) -> QWidget* {
    add_sample_employees();
    auto* w = new adminemployeeClass(owner);
    load_first_row(w, w->employeeTable);
    return w;
});

ems::screens::Register users("user", [](QWidget* owner) -> QWidget* {
    auto db = ems::open_db();
    if (ems::query(db, "select 1 from user where uid = '0012'").empty())
        ems::execute(db,
                     "insert into user (uid, name, pass, utype, status, email, contact) values "
                     "('0012', 'Tan Wei Ming', ?, 'Employee', 'Active', 'tan@example.com', "
                     "'012-3456789')",
                     {ems::hash_password("sample")});
    auto* w = new userClass(owner);
    load_first_row(w, w->UserTable);
    w->txt_pass->setText(QStringLiteral("secret"));
    return w;
});

ems::screens::Register store("store", [](QWidget* owner) -> QWidget* {
    auto db = ems::open_db();
    ems::execute(db, "update storeinfo set license = 'LIC-2024-001', no_majikan_e = "
                     "'E 1234567-08', address = '12 Jalan Ampang\n50450 Kuala Lumpur\nMalaysia'");
    auto* w = new storeClass(owner);
    load_first_row(w, w->StoreTable);
    return w;
});

} // namespace
