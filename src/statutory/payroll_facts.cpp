#include "statutory/payroll_facts.h"

#include "data/numtext.h"
#include "data/trim.h"
#include "data/visible_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <numeric>

namespace ems::statutory {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

int to_int(std::string_view digits) {
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

constexpr std::array<const char*, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in(int y, int m) {
    static constexpr std::array<int, 12> d = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[static_cast<size_t>(m - 1)];
}

bool real_date(int y, int m, int d) {
    return m >= 1 && m <= 12 && d >= 1 && d <= days_in(y, m);
}

} // namespace

// ---- Money text ----------------------------------------------------------------------------

std::string ringgit_text(Sen sen) {
    const bool negative = sen < 0;
    // Unsigned, so that the most negative value has a magnitude too.
    const std::uint64_t v =
        negative ? static_cast<std::uint64_t>(-(sen + 1)) + 1 : static_cast<std::uint64_t>(sen);
    // Written backwards into a buffer: every agency file writes one for each amount it sums.
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    std::uint64_t cents = v % 100, whole = v / 100;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        *--p = '-';
    return std::string(p, end);
}

// ---- The month a payroll row counts in -------------------------------------------------------

std::optional<int> month_number(std::string_view name) {
    // Every row of every reader asks: three letters, told apart by the last two.
    if (name.size() != 3)
        return std::nullopt;
    int at = 0;
    switch (name[2]) {
    case 'n':
        at = name[1] == 'a' ? 1 : 6;
        break; // Jan, Jun
    case 'b':
        at = 2;
        break; // Feb
    case 'r':
        at = name[1] == 'a' ? 3 : 4;
        break; // Mar, Apr
    case 'y':
        at = 5;
        break; // May
    case 'l':
        at = 7;
        break; // Jul
    case 'g':
        at = 8;
        break; // Aug
    case 'p':
        at = 9;
        break; // Sep
    case 't':
        at = 10;
        break; // Oct
    case 'v':
        at = 11;
        break; // Nov
    case 'c':
        at = 12;
        break; // Dec
    default:
        return std::nullopt;
    }
    if (name != month_names[static_cast<size_t>(at - 1)])
        return std::nullopt;
    return at;
}

std::optional<int> year_number(std::string_view text) {
    if (text.size() != 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
}

std::string month_name(int month) {
    return month >= 1 && month <= 12 ? month_names[static_cast<size_t>(month - 1)] : "";
}

std::optional<std::string> stored_month_text(std::string_view typed) {
    const std::string_view t = trim(typed);
    const auto same = [&](std::string_view name) {
        return t.size() == name.size() &&
               std::equal(t.begin(), t.end(), name.begin(), [](char a, char b) {
                   const auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                   };
                   return lower(a) == lower(b);
               });
    };
    for (const char* name : month_names)
        if (same(name))
            return std::string(name);
    if (same("Bonus"))
        return std::string("Bonus");
    return std::nullopt;
}

std::vector<RowMonth> months_of_rows(const std::vector<RowKey>& rows) {
    return months_of_rows(std::span<const RowKey>(rows));
}

std::vector<RowMonth> months_of_rows(std::span<const RowKey> rows) {
    std::vector<size_t> by_id(rows.size());
    std::iota(by_id.begin(), by_id.end(), size_t{0});
    // Most lists come by id already (every stored read orders by it).
    const auto by_ids = [&](size_t a, size_t b) { return rows[a].id < rows[b].id; };
    if (!std::is_sorted(by_id.begin(), by_id.end(), by_ids))
        std::stable_sort(by_id.begin(), by_id.end(), by_ids);
    std::vector<RowMonth> out(rows.size());
    // Walking up the ids, the Jan..Dec row seen last is the one with the highest id below.
    int last_month = 0;
    std::int64_t last_id = 0;
    for (size_t i = 0; i < by_id.size();) {
        // Rows of one id (only a list built by hand has two) see the same rows below them.
        size_t end = i;
        while (end < by_id.size() && rows[by_id[end]].id == rows[by_id[i]].id)
            ++end;
        const int below = last_month;
        const std::int64_t below_id = last_id;
        for (size_t k = i; k < end; ++k) {
            const RowKey& row = rows[by_id[k]];
            RowMonth& m = out[by_id[k]];
            if (const auto n = month_number(row.month)) {
                m.month = *n;
                last_month = *n;
                last_id = row.id;
            } else if (row.month == "Bonus") {
                m.bonus = true;
                m.month = below;
                if (below)
                    m.month_row = below_id;
            }
        }
        i = end;
    }
    return out;
}

RowMonth month_of_row(const std::vector<RowKey>& rows, const RowKey& row) {
    std::vector<RowKey> with = rows;
    const auto stored =
        std::find_if(with.begin(), with.end(), [&](const RowKey& r) { return r.id == row.id; });
    if (stored != with.end())
        with.erase(stored);
    with.push_back(row);
    return months_of_rows(with).back();
}

bool may_count_in(std::string_view month_text, int month) {
    if (const auto own = month_number(month_text))
        return *own == month;
    return month_text == "Bonus";
}

bool may_count_up_to(std::string_view month_text, int month) {
    if (const auto own = month_number(month_text))
        return *own <= month;
    return month_text == "Bonus";
}

std::vector<RowKey> stored_row_keys(SQLite::Database& db, const std::string& code,
                                    const std::string& year) {
    // "+year" keeps the planner on the employee's index, as the PCB history's read does.
    SQLite::Statement q(db, "SELECT id, month FROM emp_payroll WHERE e_id = ? AND +year = ? "
                            "ORDER BY id");
    q.bind(1, code);
    q.bind(2, year);
    std::vector<RowKey> out;
    while (q.executeStep()) {
        auto month = q.getColumn(1);
        out.push_back({q.getColumn(0).getInt64(),
                       month.isNull() ? std::string() : std::string(month.getString())});
    }
    return out;
}

std::string bonus_without_month_text(const std::string& code, const std::string& year,
                                     std::int64_t id) {
    return "the Bonus payroll row " + std::to_string(id) + " of " + visible_text(year) +
           " of employee '" + visible_text(code) +
           "' belongs to no month: no payslip of a month of " + visible_text(year) +
           " was stored before it. Save the month's payslip first and the bonus again after it, "
           "or delete the Bonus row";
}

// ---- A stored amount -------------------------------------------------------------------------

namespace {

// A plain decimal: digits with an optional point and digits, at least one digit. Gives the
// ringgit digits and the decimals.
bool plain_decimal(std::string_view t, std::string_view& whole, std::string_view& frac) {
    const size_t point = t.find('.');
    whole = t.substr(0, point);
    frac = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    if (whole.empty() && frac.empty())
        return false;
    return (whole.empty() || all_digits(whole)) && (frac.empty() || all_digits(frac));
}

// What most stored amounts are, read in one pass: digits, a point and at most two decimals, no
// sign, space or more than 13 digits of ringgit. Anything else (none given here) takes the
// whole rule below, which reads these the same.
std::optional<Sen> plain_sen(std::string_view t) {
    size_t i = 0;
    Sen whole = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) {
        if (i == 13)
            return std::nullopt; // leading zeros, or too large: the whole rule
        whole = whole * 10 + (t[i] - '0');
    }
    const size_t digits = i;
    Sen frac = 0;
    size_t decimals = 0;
    if (i < t.size()) {
        if (t[i] != '.')
            return std::nullopt;
        for (++i; i < t.size() && is_digit(t[i]); ++i, ++decimals) {
            if (decimals == 2)
                return std::nullopt; // zeros past the sen, or a refusal: the whole rule
            frac = frac * 10 + (t[i] - '0');
        }
        if (i != t.size())
            return std::nullopt;
    }
    if (digits == 0 && decimals == 0)
        return std::nullopt;
    return whole * 100 + (decimals == 2 ? frac : frac * 10);
}

} // namespace

std::variant<Sen, StoredAmountFault> read_stored_amount(const Value& value) {
    return read_stored_amount_view(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::variant<Sen, StoredAmountFault>
read_stored_amount_view(std::optional<std::string_view> value) {
    if (!value)
        return Sen{0};
    if (const auto sen = plain_sen(*value))
        return *sen;
    const std::string_view t = trim(*value);
    if (t.empty())
        return Sen{0};
    const auto fault = [&](const char* reason) {
        return StoredAmountFault{visible_text(*value), reason};
    };
    // A sign in front, as some spreadsheets write "+10"; a minus is refused below unless the
    // amount is nothing.
    const bool minus = t.front() == '-', plus = t.front() == '+';
    std::string_view whole, frac;
    if (!plain_decimal(minus || plus ? t.substr(1) : t, whole, frac)) {
        // Which rule it breaks, for the clerk who mends it.
        const auto number = parse_amount(t);
        if (!number)
            return fault("is not an amount");
        if (t.find_first_of("eE") != std::string_view::npos)
            return fault("is written with an exponent");
        return fault(*number < 0 ? "is below zero" : "is not a plain amount");
    }
    // Zeros past the sen add nothing ("2500.000"); any other digit there would be lost.
    while (frac.size() > 2 && frac.back() == '0')
        frac.remove_suffix(1);
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    const bool zero = std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; }) &&
                      std::all_of(frac.begin(), frac.end(), [](char c) { return c == '0'; });
    if (minus && !zero)
        return fault("is below zero");
    if (frac.size() > 2)
        return fault("has more than two decimal places");
    if (whole.size() > 13) // beyond any wage; keeps every sum of a year far from overflow
        return fault("is too large for an amount");
    Sen sen = 0;
    for (char c : whole)
        sen = sen * 10 + (c - '0');
    sen *= 100;
    if (!frac.empty())
        sen += (frac[0] - '0') * 10 + (frac.size() > 1 ? frac[1] - '0' : 0);
    return sen;
}

Outcome<Sen> stored_amount(const Value& value, const StoredPlace& where) {
    return stored_amount_view(value ? std::optional<std::string_view>(*value) : std::nullopt,
                              where);
}

Outcome<Sen> stored_amount_view(std::optional<std::string_view> value, const StoredPlace& where) {
    auto read = read_stored_amount_view(value);
    if (const Sen* sen = std::get_if<Sen>(&read))
        return *sen;
    const auto& f = std::get<StoredAmountFault>(read);
    return Refusal{"the payroll row of " + visible_text(where.month) + " " +
                   visible_text(where.year) + " holds \"" + f.shown + "\" in " +
                   std::string(where.column) + ", which " + f.reason};
}

// ---- Birth dates ---------------------------------------------------------------------------

std::optional<BirthDate> parse_dob(std::string_view text) {
    text = trim(text);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto ys = text.substr(0, 4), ms = text.substr(5, 2), ds = text.substr(8, 2);
    if (!all_digits(ys) || !all_digits(ms) || !all_digits(ds))
        return std::nullopt;
    BirthDate b{to_int(ys), to_int(ms), to_int(ds)};
    if (!real_date(b.year, b.month, b.day))
        return std::nullopt;
    return b;
}

int age_in_month(const BirthDate& birth, YearMonth month) {
    // Whole years completed before the month begins: the birthday month still counts at the
    // old age, so an age-bound rate changes from the month after the birthday.
    const int months = (month.year * 12 + month.month) - (birth.year * 12 + birth.month) - 1;
    return months >= 0 ? months / 12 : -1 - (-months - 1) / 12;
}

std::optional<BirthDate> ic_birth_date(std::string_view ic, YearMonth at) {
    // The twelve digits of the card, written with or without its dashes or spaces.
    std::string digits;
    for (char c : trim(ic)) {
        if (is_digit(c))
            digits += c;
        else if (c != '-' && c != ' ')
            return std::nullopt;
    }
    if (digits.size() != 12)
        return std::nullopt;
    const auto two = [&](size_t i) { return (digits[i] - '0') * 10 + (digits[i + 1] - '0'); };
    const int yy = two(0), mm = two(2), dd = two(4);
    const int first = at.year / 100 * 100;
    for (int century = first; century >= first - 100; century -= 100) {
        const BirthDate b{century + yy, mm, dd};
        if (!real_date(b.year, b.month, b.day))
            continue; // 29 February of a century year that is no leap year
        const int age = age_in_month(b, at);
        if (age >= 0 && age <= 99)
            return b;
    }
    return std::nullopt;
}

} // namespace ems::statutory

namespace ems::statutory {

namespace {

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::optional<std::string> country_code_refusal(std::string_view code) {
    if (code.empty() || (code.size() == 2 && ascii_letter(code[0]) && ascii_letter(code[1])))
        return std::nullopt;
    return std::string("Country code must be two letters (for example MY), or empty");
}

std::optional<std::string> passport_refusal(std::string_view passport) {
    for (char c : passport)
        if (!ascii_letter(c) && !is_digit(c))
            return std::string("Passport No must be letters and digits only (for example "
                               "A12345678), or empty");
    return std::nullopt;
}

} // namespace ems::statutory
