#include "data/db.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/search.h"
#include "workdir.h"

#include <filesystem>

using namespace ems;
using namespace ems::test;

namespace {

std::vector<std::string> physical_columns(const std::string& table) {
    auto r = rows("select name from pragma_table_info(?) order by cid", {table});
    std::vector<std::string> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back(r.text(i, 0));
    return out;
}

TEST(Schema, PhysicalColumnOrderIsPartOfTheFormat) {
    WorkDir work;
    auto salary = physical_columns("emp_salary");
    ASSERT_EQ(salary.size(), 39u);
    EXPECT_EQ(salary[0], "e_id");
    EXPECT_EQ(salary[13], "address");
    EXPECT_EQ(salary[22], "net_salary");
    EXPECT_EQ(salary[23], "salary_receipt");
    EXPECT_EQ(salary[29], "soscono");
    EXPECT_EQ(salary[37], "date_resigned");
    EXPECT_EQ(salary[38], "txt1");
    EXPECT_EQ(physical_columns("user"), (std::vector<std::string>{"uid", "name", "pass", "utype",
                                                                  "status", "email", "contact"}));
    EXPECT_EQ(
        physical_columns("storeinfo"),
        (std::vector<std::string>{"sid", "store_name", "license", "address", "no_majikan_e"}));
    auto payroll = physical_columns("emp_payroll");
    EXPECT_EQ(payroll.size(), 40u);
    EXPECT_EQ(payroll[0], "id");
}

TEST(Schema, IdIsAssignedAndEveryOtherValueReadsBackAsWritten) {
    WorkDir work;
    sql("insert into emp_payroll (e_id, basic_salary, month) values (?, ?, ?)",
        {std::string("007"), std::string("3000.00"), std::string("Jan")});
    sql("insert into emp_payroll (e_id) values ('008')");
    auto r = rows("select id, e_id, basic_salary, zakat, typeof(id) from emp_payroll order by id");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.text(0, 0), "1");
    EXPECT_EQ(r.text(1, 0), "2");
    EXPECT_EQ(r.text(0, 1), "007");
    EXPECT_EQ(r.text(0, 2), "3000.00");
    EXPECT_TRUE(r.is_null(0, 3)) << "a column an insert leaves out holds NULL";
    EXPECT_EQ(r.text(0, 4), "integer");
}

TEST(Connection, BusyTimeoutAndMissingFile) {
    WorkDir work(false);
    ASSERT_FALSE(std::filesystem::exists("ems.db"));
    auto db = open_db();
    EXPECT_EQ(query(db, "pragma busy_timeout").text(0, 0), "5000");
    try {
        query(db, "select pass from user where uid = ?", {std::string("x")});
        FAIL() << "expected a failure";
    } catch (const SQLite::Exception& e) {
        EXPECT_STREQ(e.what(), "no such table: user");
    }
}

TEST(Connection, UncommittedWritesAreDiscardedWithTheConnection) {
    WorkDir work;
    {
        auto db = open_db();
        SQLite::Transaction tx(db);
        execute(db, "insert into emp_salary (e_id) values ('X1')");
        // no commit: a failure after this point leaves nothing behind
    }
    EXPECT_EQ(scalar("select count(*) from emp_salary"), "0");
}

TEST(Records, CompactRowsKeepNullsEmptyTextAndOrder) {
    Records r(3);
    r.add_row({std::string("a"), std::nullopt, std::string("")});
    r.add_row({std::string("0012"), std::string("x\ny"), std::string("z")});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.at(0, 0), "a");
    EXPECT_TRUE(r.is_null(0, 1));
    EXPECT_FALSE(r.is_null(0, 2));
    EXPECT_EQ(r.at(0, 2), "");
    EXPECT_EQ(r.at(1, 0), "0012");
    EXPECT_EQ(r.at(1, 1), "x\ny");
    EXPECT_EQ(r.row_texts(1), (std::vector<std::string>{"0012", "x\ny", "z"}));
}

TEST(Records, QueryKeepsColumnNamesAndBindsValuesAsText) {
    WorkDir work;
    sql("insert into emp_salary (e_id, name) values (?, ?)",
        {std::string("0012"), std::string("Siti's")});
    auto r = rows("select e_id, name, age from emp_salary where name = ?", {std::string("Siti's")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.column_names, (std::vector<std::string>{"e_id", "name", "age"}));
    EXPECT_EQ(r.at(0, 0), "0012");
    EXPECT_TRUE(r.is_null(0, 2));
}

TEST(Passwords, HashFormIsArgon2idAndSaltedAndVerifies) {
    std::string a = hash_password("pa55word");
    std::string b = hash_password("pa55word");
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_TRUE(is_password_hash(a));
    EXPECT_TRUE(verify_password_hash(a, "pa55word"));
    EXPECT_FALSE(verify_password_hash(a, "pa55wordx"));
    EXPECT_FALSE(verify_password_hash(a, ""));
    for (const char* plain : {"pa55word", "", "$argon2i$v=19$notours", "argon2id"})
        EXPECT_FALSE(is_password_hash(plain)) << plain;
}

TEST(Passwords, RandomPasswordsDiffer) {
    auto a = random_password(16), b = random_password(16);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}

TEST(SearchRule, ColumnComesOnlyFromTheOptionTable) {
    const std::vector<SearchOption> options = {{"Name", "emp_payroll.name"},
                                               {"Month", "emp_payroll.month"}};
    EXPECT_EQ(search_column(options, "Month"), "emp_payroll.month");
    EXPECT_FALSE(search_column(options, "name").has_value()) << "option texts match exactly";
    EXPECT_FALSE(search_column(options, "Select").has_value());
    EXPECT_FALSE(search_column(options, "1=1; drop table user").has_value());
    EXPECT_EQ(like_condition("emp_payroll.month"), "emp_payroll.month like '%' || ? || '%'");
}

} // namespace
