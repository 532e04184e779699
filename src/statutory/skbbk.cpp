#include "statutory/skbbk.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ems::statutory {

namespace skbbk {

namespace {

// Employees' Social Security (Amendment) Act 2025: the Employees' Non-Employment Injury Scheme
// (Skim Bencana Bukan Kerja, "LINDUNG 24 Jam"), an employee's share collected by the employer
// with SOCSO: 0.75% of the wages from the June 2026 contribution month (phase 1), 1.00% from
// June 2028, 1.25% from June 2031, by wage band up to the RM6,000 ceiling, in both SOCSO
// categories and with no upper age limit.
//
// Phase 1's band figures are PERKESO's integrated contribution table ("Jadual Caruman
// Bersepadu", February 2026). The table itself was not found in a stored published copy; three
// of its bands were quoted to the program's developers from it (RM12.35 for RM1,600.01–1,700,
// RM37.15 for RM4,900.01–5,000, RM44.65 for RM5,900.01–6,000 and above) and are marked
// `stated`. The other bands are derived by the rule those three follow, the way an integrated
// table is built: the employee's integrated figure is 1.25% (0.50% first category + 0.75%
// SKBBK) of the band's middle, to the nearest 5 sen with a tie going to the even multiple of
// 5 sen (the rounding of the SOCSO table, schedules.cpp), and the SKBBK share is that figure
// less the first-category employee share of the band. The bands are the SOCSO table's.
constexpr std::array phase1_bands = {
    Band{3000, 10, Origin::derived},     Band{5000, 30, Origin::derived},
    Band{7000, 45, Origin::derived},     Band{10000, 65, Origin::derived},
    Band{14000, 90, Origin::derived},    Band{20000, 125, Origin::derived},
    Band{30000, 185, Origin::derived},   Band{40000, 265, Origin::derived},
    Band{50000, 335, Origin::derived},   Band{60000, 415, Origin::derived},
    Band{70000, 485, Origin::derived},   Band{80000, 565, Origin::derived},
    Band{90000, 635, Origin::derived},   Band{100000, 715, Origin::derived},
    Band{110000, 785, Origin::derived},  Band{120000, 865, Origin::derived},
    Band{130000, 935, Origin::derived},  Band{140000, 1015, Origin::derived},
    Band{150000, 1085, Origin::derived}, Band{160000, 1165, Origin::derived},
    Band{170000, 1235, Origin::stated},  Band{180000, 1315, Origin::derived},
    Band{190000, 1385, Origin::derived}, Band{200000, 1465, Origin::derived},
    Band{210000, 1535, Origin::derived}, Band{220000, 1615, Origin::derived},
    Band{230000, 1685, Origin::derived}, Band{240000, 1765, Origin::derived},
    Band{250000, 1835, Origin::derived}, Band{260000, 1915, Origin::derived},
    Band{270000, 1985, Origin::derived}, Band{280000, 2065, Origin::derived},
    Band{290000, 2135, Origin::derived}, Band{300000, 2215, Origin::derived},
    Band{310000, 2285, Origin::derived}, Band{320000, 2365, Origin::derived},
    Band{330000, 2435, Origin::derived}, Band{340000, 2515, Origin::derived},
    Band{350000, 2585, Origin::derived}, Band{360000, 2665, Origin::derived},
    Band{370000, 2735, Origin::derived}, Band{380000, 2815, Origin::derived},
    Band{390000, 2885, Origin::derived}, Band{400000, 2965, Origin::derived},
    Band{410000, 3035, Origin::derived}, Band{420000, 3115, Origin::derived},
    Band{430000, 3185, Origin::derived}, Band{440000, 3265, Origin::derived},
    Band{450000, 3335, Origin::derived}, Band{460000, 3415, Origin::derived},
    Band{470000, 3485, Origin::derived}, Band{480000, 3565, Origin::derived},
    Band{490000, 3635, Origin::derived}, Band{500000, 3715, Origin::stated},
    Band{510000, 3785, Origin::derived}, Band{520000, 3865, Origin::derived},
    Band{530000, 3935, Origin::derived}, Band{540000, 4015, Origin::derived},
    Band{550000, 4085, Origin::derived}, Band{560000, 4165, Origin::derived},
    Band{570000, 4235, Origin::derived}, Band{580000, 4315, Origin::derived},
    Band{590000, 4385, Origin::derived}, Band{600000, 4465, Origin::stated},
};

constexpr std::array all_phases = {
    Phase{{2026, 6},
          75,
          600000,
          phase1_bands,
          "SKBBK (LINDUNG 24 Jam) phase 1, 0.75%, ceiling RM6,000: PERKESO integrated "
          "contribution table, Jadual Caruman Bersepadu (from June 2026)",
          "SKBBK 0.75% (from Jun 2026)",
          ""},
    Phase{{2028, 6},
          100,
          600000,
          {},
          "SKBBK (LINDUNG 24 Jam) phase 2, 1.00% (from June 2028)",
          "SKBBK 1.00% (from Jun 2028)",
          "No SKBBK table is carried for months from June 2028: PERKESO's integrated "
          "contribution table (Jadual Caruman Bersepadu) for SKBBK phase 2, 1.00% from June "
          "2028, is not published yet."},
    Phase{{2031, 6},
          125,
          600000,
          {},
          "SKBBK (LINDUNG 24 Jam) phase 3, 1.25% (from June 2031)",
          "SKBBK 1.25% (from Jun 2031)",
          "No SKBBK table is carried for months from June 2031: PERKESO's integrated "
          "contribution table (Jadual Caruman Bersepadu) for SKBBK phase 3, 1.25% from June "
          "2031, is not published yet."},
};

// Who pays among foreign workers: the Act covers every employee under Act 4, and since July
// 2024 a non-citizen contributes in Act 4's first category like a citizen (schedules.h); no
// exemption for foreign workers was found in PERKESO's published text, and PERKESO allows no
// opt-out for them. Decided: a non-citizen pays SKBBK like every other employee.
static_assert(non_citizens_pay);

} // namespace

std::span<const Phase> phases() {
    return all_phases;
}

} // namespace skbbk

Outcome<SkbbkShare> skbbk_share(YearMonth month, bool non_citizen, Sen wages) {
    SkbbkShare out;
    const skbbk::Phase* phase = nullptr;
    for (const auto& p : skbbk::phases())
        if (p.from <= month)
            phase = &p;
    if (!phase)
        return out; // before the scheme: nothing
    if (phase->bands.empty())
        return Refusal{phase->missing_table};
    out.source = phase->name;
    out.brief = phase->brief;
    out.phase = phase->name;
    if (non_citizen && !skbbk::non_citizens_pay)
        return out;
    if (wages <= 0)
        return out;
    const Sen w = std::min(wages, phase->ceiling);
    const auto it = std::lower_bound(phase->bands.begin(), phase->bands.end(), w,
                                     [](const skbbk::Band& b, Sen v) { return b.upper < v; });
    if (it != phase->bands.end()) {
        out.employee = it->employee;
        out.band_upper = it->upper;
        out.band_lower = it == phase->bands.begin() ? 1 : std::prev(it)->upper + 1;
        out.above_ceiling = wages > phase->ceiling;
    }
    return out;
}

// ---- The split kept beside a payroll row ---------------------------------------------------

namespace {

bool has_split_table(SQLite::Database& db) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?1",
                  {std::string(split_table)})
                .empty();
}

} // namespace

void record_split(SQLite::Database& db, const std::string& code, const std::string& month,
                  const std::string& year, const std::optional<SocsoSplit>& split) {
    if (!has_split_table(db))
        return;
    const char* const rows = "select id from emp_payroll where e_id = ?1 and month = ?2 and "
                             "year = ?3";
    execute(db, std::string("delete from payroll_skbbk where payroll_id in (") + rows + ")",
            {code, month, year});
    if (!split)
        return;
    execute(db,
            "insert into payroll_skbbk (payroll_id, socso, skbbk_sen) select id, socso, ?4 "
            "from emp_payroll where e_id = ?1 and month = ?2 and year = ?3 and socso = ?5",
            {code, month, year, std::to_string(split->skbbk), split->socso});
}

void record_split(SQLite::Database& db, std::int64_t payroll_id,
                  const std::optional<SocsoSplit>& split) {
    const std::string id = std::to_string(payroll_id);
    forget_split(db, id);
    if (split && has_split_table(db))
        execute(db,
                "insert into payroll_skbbk (payroll_id, socso, skbbk_sen) select id, socso, ?2 "
                "from emp_payroll where id = ?1 and socso = ?3",
                {id, std::to_string(split->skbbk), split->socso});
}

void forget_split(SQLite::Database& db, const std::string& payroll_id) {
    if (has_split_table(db))
        execute(db, "delete from payroll_skbbk where payroll_id = ?1", {payroll_id});
}

void forget_all_splits(SQLite::Database& db) {
    if (has_split_table(db))
        execute(db, "delete from payroll_skbbk");
}

SplitMap read_splits(SQLite::Database& db, const std::string& year) {
    SplitMap out;
    if (!has_split_table(db))
        return out;
    const Records r = query(db,
                            "select k.payroll_id, k.socso, k.skbbk_sen from payroll_skbbk k "
                            "join emp_payroll p on p.id = k.payroll_id where p.year = ?1",
                            {year});
    for (size_t i = 0; i < r.size(); ++i) {
        if (r.is_null(i, 0) || r.is_null(i, 1) || r.is_null(i, 2))
            continue;
        out[r.text(i, 0)] = SocsoSplit{r.text(i, 1), std::stoll(r.text(i, 2))};
    }
    return out;
}

std::optional<Sen> recorded_skbbk(const SplitMap& splits, const std::string& row_id,
                                  const std::optional<std::string>& socso_text) {
    const auto it = splits.find(row_id);
    // A record of another text was made for what the row held before: it no longer says
    // anything of the row.
    if (it == splits.end() || !socso_text || it->second.socso != *socso_text)
        return std::nullopt;
    return it->second.skbbk;
}

StoredSocso split_stored(Sen stored, std::optional<Sen> recorded, Sen schedule_skbbk) {
    StoredSocso out;
    if (recorded && *recorded <= stored) {
        out.recorded = true;
        out.skbbk = *recorded;
    } else {
        out.skbbk = std::min(stored, schedule_skbbk);
        out.below_skbbk = stored < schedule_skbbk;
    }
    out.first_category = stored - out.skbbk;
    return out;
}

} // namespace ems::statutory
