#include "payrun/closing.h"

#include "data/audit.h"
#include "data/sha256.h"
#include "data/trim.h"
#include "payrun/pay_rules.h"
#include "statutory/agency_export.h"
#include "statutory/closed_months.h"
#include "statutory/contributions.h"
#include "statutory/month_check.h"
#include "statutory/payroll_facts.h"

#include <QDate>

#include <algorithm>

namespace ems::payrun {

namespace st = ems::statutory;

namespace {

bool has_table(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?",
                  {std::string(name)})
                .empty();
}

std::string words(const std::string& month, const std::string& year) {
    const auto m = st::month_number(month);
    return m ? st::month_words({std::stoi(year), *m}) : month + " " + year;
}

// The digest an action's approval covers.
std::string digest_for(SQLite::Database& db, const std::string& action, const std::string& month,
                       const std::string& year) {
    return action == action_post ? draft_sha256(db, month, year) : month_digest(db, month, year);
}

bool plain_month(const std::string& month, const std::string& year) {
    return st::month_number(month) && st::year_number(year);
}

} // namespace

bool second_approval_required(SQLite::Database& db) {
    if (!has_table(db, "ems_setting"))
        return false;
    Records r = query(db, "select value from ems_setting where name = ?",
                      {std::string(second_approval_setting)});
    return !r.empty() && r.text(0, 0) == "Yes";
}

bool is_administrator(SQLite::Database& db, const std::string& uid) {
    return !query(db, "select 1 from user where uid = ? and utype = 'Admin'", {uid}).empty();
}

std::optional<std::string> set_second_approval(SQLite::Database& db, const Session& session,
                                               bool on) {
    if (!has_table(db, "ems_setting"))
        return std::string("This database is of an older form; upgrade it first.");
    audit::Action tx(db, session, "Pay Run / Second approval");
    if (!is_administrator(db, session.uid))
        return std::string("Only an administrator may change whether a second administrator "
                           "approves.");
    tx.watch("ems_setting", "name = ?", {std::string(second_approval_setting)});
    execute(db, "insert or replace into ems_setting (name, value) values (?, ?)",
            {std::string(second_approval_setting), std::string(on ? "Yes" : "No")});
    tx.commit();
    return std::nullopt;
}

std::string draft_sha256(SQLite::Database& db, const std::string& month, const std::string& year) {
    return st::rows_sha256(db,
                           "select * from payrun_draft where month = ? and year = ? order by "
                           "e_id",
                           {month, year});
}

std::string month_digest(SQLite::Database& db, const std::string& month, const std::string& year) {
    return sha256_hex(st::month_sha256(db, month, year) + st::profiles_sha256(db, month, year));
}

Gate pass_gate(SQLite::Database& db, const Session& session, const std::string& action,
               const std::string& month, const std::string& year, const std::string& sha256) {
    if (!second_approval_required(db))
        return {};
    Records r = query(db,
                      "select approved_by from payrun_approval where action = ? and month = ? and "
                      "year = ? and sha256 = ? and prepared_by = ? and approved_by is not null",
                      {action, month, year, sha256, session.uid});
    if (r.empty())
        return {false, {}};
    // Used up: the next Post or closing asks again.
    execute(db, "delete from payrun_approval where action = ? and month = ? and year = ?",
            {action, month, year});
    return {true, r.text(0, 0)};
}

std::string request_approval(SQLite::Database& db, const Session& session,
                             const std::string& action, const std::string& month,
                             const std::string& year, const std::string& sha256) {
    audit::Action tx(db, session, "Pay Run / Approval asked");
    tx.watch("payrun_approval", "action = ? and month = ? and year = ?", {action, month, year});
    execute(db,
            "insert or replace into payrun_approval (action, month, year, sha256, prepared_by) "
            "values (?, ?, ?, ?, ?)",
            {action, month, year, sha256, session.uid});
    tx.commit();
    return action + " of " + words(month, year) +
           " waits for another administrator's Approve in the Pay Run window; press " + action +
           " again once it is approved.";
}

Approved approve(SQLite::Database& db, const Session& session, const std::string& month,
                 const std::string& year) {
    if (!has_table(db, "payrun_approval"))
        return {std::string("Nothing of " + words(month, year) + " waits for approval."), {}};
    audit::Action tx(db, session, "Pay Run / Approve");
    Records w = query(db,
                      "select action, sha256, prepared_by from payrun_approval where month = ? "
                      "and year = ? and approved_by is null order by action",
                      {month, year});
    if (w.empty())
        return {std::string("Nothing of " + words(month, year) + " waits for approval."), {}};
    if (!is_administrator(db, session.uid))
        return {std::string("Only an administrator may approve."), {}};
    std::vector<std::string> done;
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string action = w.text(i, 0);
        if (w.text(i, 2) == session.uid)
            return {action + " of " + words(month, year) +
                        " was asked for by you; another administrator must approve it.",
                    {}};
        if (digest_for(db, action, month, year) != w.text(i, 1))
            return {action + " of " + words(month, year) +
                        " changed after approval was asked for; it must be asked for again.",
                    {}};
        tx.watch("payrun_approval", "action = ? and month = ? and year = ?", {action, month, year});
        done.push_back(action);
    }
    execute(db,
            "update payrun_approval set approved_by = ?, approved_at = ? where month = ? and "
            "year = ? and approved_by is null",
            {session.uid, audit::utc_now(), month, year});
    tx.commit();
    std::string list;
    for (const auto& a : done)
        list += (list.empty() ? "" : ", ") + a;
    return {std::nullopt, list + " of " + words(month, year) + " approved."};
}

CloseWarnings close_warnings(SQLite::Database& db, const std::string& month,
                             const std::string& year) {
    CloseWarnings out;
    const YearMonth ym{std::stoi(year), *st::month_number(month)};
    Records e = query(db,
                      "select e_id, name, doj, date_resigned from emp_salary where "
                      "coalesce(status, '') <> 'Inactive' and not exists (select 1 from "
                      "emp_payroll p where p.e_id = emp_salary.e_id and p.month = ? and p.year = "
                      "?) order by rowid",
                      {month, year});
    for (size_t i = 0; i < e.size(); ++i) {
        const auto joined = parse_date(trim(e.at(i, 2)));
        if (!joined)
            continue;
        std::optional<Date> left;
        if (!trim(e.at(i, 3)).empty())
            left = parse_date(trim(e.at(i, 3)));
        if (employed_in(ym, *joined, left))
            out.without_payslip.push_back(e.text(i, 0) + " " + e.text(i, 1));
    }
    for (const auto& r : st::month_rows(db, month, year))
        if (st::row_differs(r))
            out.differing.push_back(r.e_id + ": " + r.differs);
    return out;
}

std::vector<std::pair<std::string, std::string>> agency_file_digests(int year, int month) {
    const YearMonth ym{year, month};
    const QDate today = QDate::currentDate();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f :
         {st::prepare_cp39(ym), st::prepare_perkeso(ym, {today.year(), today.month(), today.day()}),
          st::prepare_epf(ym)})
        if (f.ready())
            out.emplace_back(f.what, sha256_hex(f.bytes));
    return out;
}

Closed close_month(SQLite::Database& db, const Session& session, const std::string& month,
                   const std::string& year,
                   const std::vector<std::pair<std::string, std::string>>& file_digests,
                   const std::string& rows_seen) {
    if (!plain_month(month, year))
        return {std::string("Choose a month from January to December and a four-digit year to "
                            "close."),
                false,
                {},
                {}};
    if (!st::closing_known(db))
        return {std::string("This database is of an older form; upgrade it first."), false, {}, {}};
    std::string sha, digest;
    {
        audit::Action tx(db, session, "Pay Run / Close Month");
        if (st::closing_of(db, month, year))
            return {words(month, year) + " is closed already.", false, {}, {}};
        if (st::month_row_ids(db, month, year).empty())
            return {words(month, year) + " has no payslip to close.", false, {}, {}};
        sha = st::month_sha256(db, month, year);
        const std::string profiles = st::profiles_sha256(db, month, year);
        digest = sha256_hex(sha + profiles);
        if (!rows_seen.empty() && rows_seen != digest)
            return {words(month, year) + " changed while its agency files were written; press "
                                         "Close Month again.",
                    false,
                    {},
                    {}};
        const Gate gate = pass_gate(db, session, action_close, month, year, digest);
        if (gate.go) {
            tx.watch(st::closed_table, "month = ? and year = ?", {month, year});
            tx.watch(st::closed_file_table, "month = ? and year = ?", {month, year});
            execute(db,
                    "insert into month_closed (month, year, closed_by, closed_at, rows_sha256, "
                    "profiles_sha256) values (?, ?, ?, ?, ?, ?)",
                    {month, year, session.uid, audit::utc_now(), sha, profiles});
            execute(db, "delete from month_closed_file where month = ? and year = ?",
                    {month, year});
            for (const auto& [file, file_sha] : file_digests)
                execute(db,
                        "insert into month_closed_file (month, year, file, sha256) values (?, ?, "
                        "?, ?)",
                        {month, year, file, file_sha});
            if (!gate.approved_by.empty())
                tx.add({"payrun_approval",
                        {{"action", std::string(action_close)}, {"month", month}, {"year", year}},
                        std::nullopt,
                        audit::Fields{{"approved_by", gate.approved_by}}});
            tx.commit();
            return {std::nullopt, false, words(month, year) + " is closed.", sha};
        }
    }
    return {std::nullopt, true, request_approval(db, session, action_close, month, year, digest),
            sha};
}

Closed reopen_month(SQLite::Database& db, const Session& session, const std::string& month,
                    const std::string& year, const std::string& reason) {
    const std::string why(trim(reason));
    if (!plain_month(month, year))
        return {std::string("Choose a month from January to December and a four-digit year to "
                            "reopen."),
                false,
                {},
                {}};
    if (why.empty())
        return {"Type the reason for reopening " + words(month, year) + ".", false, {}, {}};
    std::string sha;
    {
        audit::Action tx(db, session, "Pay Run / Reopen");
        if (!st::closing_of(db, month, year))
            return {words(month, year) + " is not closed.", false, {}, {}};
        sha = month_digest(db, month, year);
        const Gate gate = pass_gate(db, session, action_reopen, month, year, sha);
        if (gate.go) {
            tx.watch(st::closed_table, "month = ? and year = ?", {month, year});
            execute(db, "delete from month_closed where month = ? and year = ?", {month, year});
            audit::Fields told{{"reason", why}};
            if (!gate.approved_by.empty())
                told.emplace_back("approved_by", gate.approved_by);
            tx.add({"reopen", {{"month", month}, {"year", year}}, std::nullopt, told});
            tx.commit();
            return {std::nullopt, false, words(month, year) + " is open again.", sha};
        }
    }
    return {std::nullopt, true, request_approval(db, session, action_reopen, month, year, sha),
            sha};
}

} // namespace ems::payrun
