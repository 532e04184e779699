// The facts of a stored payroll row that every reader shares: a stored amount in sen, money
// text, the month of each row of a year and the birth date of an identity card number.
#include "statutory/payroll_facts.h"

#include "data/trim.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace ems::statutory {
namespace {

TEST(StoredAmount, PlainDecimalsExactlyEverythingElseRefusedWithItsReason) {
    struct Case {
        Value stored;
        std::optional<Sen> sen; // none: refused
        const char* reason = "";
    };
    const std::string blob_text("12.5\0", 5);
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {" ", 0},
        {"\t\n", 0},
        {"2500", 250000},
        {" 2500.5 ", 250050},
        {"80.25", 8025},
        {".5", 50},
        {"7.", 700},
        {"+10", 1000},
        {"2500.000", 250000}, // zeros past the sen lose nothing
        {"-0.00", 0},
        {"0009999999999999.99", 999999999999999},
        {"9999999999999.99", 999999999999999},
        {"0", 0},
        {"00.05", 5},
        {"12.3", 1230},
        {".", std::nullopt, "is not an amount"},
        {"1.2.3", std::nullopt, "is not an amount"},
        {"12.3 4", std::nullopt, "is not an amount"},
        {"12.5x", std::nullopt, "is not an amount"},
        {"1.00000000000000000000000", 100},
        {".5555555555555555555555555.", std::nullopt, "is not an amount"}, // found by fuzzing
        {"1.5555555555555555555555555", std::nullopt, "has more than two decimal places"},
        {"80.255", std::nullopt, "has more than two decimal places"},
        {"2500.001", std::nullopt, "has more than two decimal places"},
        {"-5", std::nullopt, "is below zero"},
        {"-50.00", std::nullopt, "is below zero"},
        {"1e2", std::nullopt, "is written with an exponent"},
        {"1E+2", std::nullopt, "is written with an exponent"},
        {"inf", std::nullopt, "is not an amount"},
        {"nan", std::nullopt, "is not an amount"},
        {"abc", std::nullopt, "is not an amount"},
        {"3,00", std::nullopt, "is not an amount"},
        {"0x10", std::nullopt, "is not an amount"},
        {blob_text, std::nullopt, "is not an amount"}, // a blob holding more than the number
        {std::string("\x01\x02", 2), std::nullopt, "is not an amount"},
        {"10000000000000", std::nullopt, "is too large for an amount"},
        {"99999999999999999999999999", std::nullopt, "is too large for an amount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "'" + *c.stored + "'" : std::string("NULL"));
        const auto read = read_stored_amount(c.stored);
        if (c.sen) {
            ASSERT_TRUE(std::holds_alternative<Sen>(read))
                << std::get<StoredAmountFault>(read).reason;
            EXPECT_EQ(std::get<Sen>(read), *c.sen);
        } else {
            ASSERT_TRUE(std::holds_alternative<StoredAmountFault>(read));
            EXPECT_EQ(std::get<StoredAmountFault>(read).reason, c.reason);
        }
        // A space before it is trimmed away: the same, read the whole way through the rule.
        if (c.stored) {
            const auto spaced = read_stored_amount(" " + *c.stored);
            ASSERT_EQ(spaced.index(), read.index());
            if (c.sen)
                EXPECT_EQ(std::get<Sen>(spaced), *c.sen);
            else
                EXPECT_EQ(std::get<StoredAmountFault>(spaced).reason, c.reason);
        }
    }
}

TEST(StoredAmount, ARefusalNamesTheRowsMonthYearAndColumnAndShowsTheBytes) {
    const auto refused = stored_amount(std::string("1\0"
                                                   "2",
                                                   3),
                                       {"Feb", "2025", "itax"});
    ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
    EXPECT_EQ(std::get<Refusal>(refused).message,
              "the payroll row of Feb 2025 holds \"1\\x002\" in itax, which is not an amount");
    EXPECT_EQ(std::get<Sen>(stored_amount(Value("45.00"), {"Feb", "2025", "itax"})), 4500);
}

TEST(RinggitText, TwoDecimalsWithTheSignBeforeTheRinggit) {
    const std::pair<Sen, const char*> cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {-5, "-0.05"}, // once written "0.-5" by one of the copies
        {-105, "-1.05"},
        {300050, "3000.50"},
        {std::numeric_limits<Sen>::min(), "-92233720368547758.08"},
    };
    for (const auto& [sen, text] : cases)
        EXPECT_EQ(ringgit_text(sen), text) << sen;
}

// The stored month names exactly as the payslip window writes them, and nothing near them.
TEST(MonthNumber, EachStoredNameItsMonthAndNothingElse) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(month_number(names[m - 1]), m);
        EXPECT_EQ(month_name(m), names[m - 1]);
    }
    for (const char* other : {"",    "jan", "JAN", "Ja",    "Janu",   " Jan", "Jan ", "Jen",
                              "Jbn", "Jur", "Mbr", "Apn",   "Mzy",    "Jal",  "Aig",  "Sip",
                              "Ost", "Nav", "Dbc", "Bonus", "Select", "Xan",  "Fec"})
        EXPECT_EQ(month_number(other), std::nullopt) << "'" << other << "'";
}

TEST(RowMonths, ABonusTakesTheMonthOfTheHighestIdBelowItsOwn) {
    // Given out of id order: the rule goes by id, not by the order of the list.
    const std::vector<RowKey> rows = {
        {7, "Bonus"}, {2, "Mar"}, {1, "Bonus"}, {5, "Feb"}, {3, "Bonus"}, {9, "Select"}, {4, "Jan"},
    };
    const auto months = months_of_rows(rows);
    ASSERT_EQ(months.size(), rows.size());
    const std::vector<std::pair<int, std::optional<std::int64_t>>> expected = {
        {2, 5}, {3, std::nullopt}, {0, std::nullopt}, {2, std::nullopt},
        {3, 2}, {0, std::nullopt}, {1, std::nullopt}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(months[i].month, expected[i].first);
        EXPECT_EQ(months[i].month_row, expected[i].second);
        EXPECT_EQ(months[i].bonus, rows[i].month == "Bonus");
    }
    EXPECT_FALSE(months[2].placed()); // the Bonus stored first belongs to no month
    // A Bonus not yet stored follows every stored row; a stored one keeps its place.
    EXPECT_EQ(month_of_row(rows, {std::numeric_limits<std::int64_t>::max(), "Bonus"}).month, 2);
    EXPECT_EQ(month_of_row(rows, {3, "Bonus"}).month, 3);
}

TEST(IcBirthDate, TwelveDigitsTheLatestCenturyThatGivesAnAgeUpTo99) {
    struct Case {
        const char* ic;
        YearMonth at;
        std::optional<BirthDate> born;
    };
    const Case cases[] = {
        {"650830-14-5678", {2025, 3}, BirthDate{1965, 8, 30}},
        {" 650830145678 ", {2025, 3}, BirthDate{1965, 8, 30}},
        {"050101 10 1234", {2025, 3}, BirthDate{2005, 1, 1}},
        {"250301-10-1234", {2025, 3}, BirthDate{1925, 3, 1}}, // born in the month: a century back
        {"000229-10-1234", {2025, 3}, BirthDate{2000, 2, 29}},
        {"85010114567", {2025, 3}, std::nullopt}, // eleven digits
        {"900101-14", {2025, 3}, std::nullopt},
        {"650830-14-567X", {2025, 3}, std::nullopt},
        {"651330-14-5678", {2025, 3}, std::nullopt},
        {"", {2025, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ic);
        EXPECT_EQ(ic_birth_date(c.ic, c.at), c.born);
    }
}

TEST(Trim, BlanksAroundOnly) {
    EXPECT_EQ(trim(" \t\r\n a b \f\v"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("x"), "x");
}

} // namespace
} // namespace ems::statutory
