// The statutory window's file buttons, driven as the clerk does: choose the month, type the
// year, press, answer the save dialog; then the files on disk, byte for byte, and the messages.
#include "agency_fixture.h"
#include "statutory_support.h"

#include "payrun/closing.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

std::string with_crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

class AgencyButtons : public WindowTest {
protected:
    void SetUp() override {
        add_agency_fixture();
        fs::create_directories(work.path() / "out");
    }
    statutoryClass* opened(const QString& month, const QString& year) {
        statutoryClass* w = open_statutory();
        if (w) {
            choose_in(w->var_month, month);
            type_into(w->var_year, year);
        }
        return w;
    }
    fs::path out(const std::string& name) { return work.path() / "out" / name; }
};

TEST_F(AgencyButtons, EachButtonWritesItsFileForTheMonthOfTheCheck) {
    statutoryClass* w = opened("Mar", "2024");
    ASSERT_NE(w, nullptr);
    struct Case {
        QPushButton* button;
        std::string name;
        QString suggested;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {w->btn_cp39, "cp39.txt", "098765432103_2024.txt", with_crlf(expected_cp39_march())},
        // Made today, from January 2027: PERKESO's version 2.0, whatever month it holds.
        {w->btn_perkeso, "socso.txt", "SOCSO_EIS_032024.txt",
         with_crlf(expected_perkeso_march("2.0"))},
        {w->btn_epf, "epf.csv", "EPF_12345678_202403.csv", with_crlf(expected_epf_march())},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        dialogs->file_dialogs.clear();
        dialogs->file_names.push_back(QString::fromStdString(out(c.name).string()));
        c.button->click();
        ASSERT_EQ(dialogs->file_dialogs.size(), 1u) << c.name;
        EXPECT_EQ(dialogs->file_dialogs[0].suggested_name, c.suggested);
        EXPECT_EQ(file_text(out(c.name)), c.expected) << c.name;
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->last().title, title_success) << dialogs->last().text.toStdString();
    }
    // Nothing but the three files, and no temporary left beside them.
    EXPECT_EQ(names_in(work.path() / "out"),
              (std::vector<std::string>{"cp39.txt", "epf.csv", "socso.txt"}));
}

TEST_F(AgencyButtons, AFileOfAClosedMonthWrittenAgainNamesADifferenceFromTheClosing) {
    {
        auto db = open_db();
        const auto digests = payrun::agency_file_digests(2024, 3);
        ASSERT_EQ(digests.size(), 3u);
        ASSERT_FALSE(payrun::close_month(db, Session{admin_id}, "Mar", "2024", digests).refusal);
    }
    statutoryClass* w = opened("Mar", "2024");
    ASSERT_NE(w, nullptr);
    w->btn_check->click();
    EXPECT_TRUE(
        w->lbl_month_state->text().startsWith(QStringLiteral("March 2024 is closed (by admin")))
        << w->lbl_month_state->text().toStdString();
    const QString differs = QStringLiteral("differs from the one of March 2024 when the month was "
                                           "closed");
    auto written = [&](QPushButton* button, const std::string& name) {
        dialogs->file_names.push_back(QString::fromStdString(out(name).string()));
        button->click();
        EXPECT_EQ(dialogs->last().title, title_success) << dialogs->last().text.toStdString();
        return dialogs->last().text;
    };
    EXPECT_FALSE(written(w->btn_cp39, "cp39.txt").contains(differs));
    // EMP001's March PCB changed outside the program: the CP39 file differs, the EPF file not.
    sql("update emp_payroll set itax = '20.00' where e_id = 'EMP001' and month = 'Mar' and "
        "year = '2024'");
    EXPECT_TRUE(written(w->btn_cp39, "cp39-again.txt")
                    .contains(QStringLiteral("This CP39 file ") + differs));
    EXPECT_FALSE(written(w->btn_epf, "epf.csv").contains(differs));
}

TEST_F(AgencyButtons, Cp8dWritesTheYearAndTheEmployerFileOnRequest) {
    statutoryClass* w = opened("Select", "2024"); // the CP8D file takes the year alone
    ASSERT_NE(w, nullptr);
    dialogs->file_names.push_back(QString::fromStdString(out("cp8d.txt").string()));
    dialogs->answers.push_back(true);
    w->btn_cp8d->click();
    ASSERT_EQ(dialogs->file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs->file_dialogs[0].suggested_name, "P0987654321_2024.txt");
    EXPECT_EQ(file_text(out("cp8d.txt")), with_crlf(expected_cp8d_2024()));
    EXPECT_EQ(file_text(out("M0987654321_2024.txt")), with_crlf({expected_cp8d_employer_2024()}));
    EXPECT_EQ(dialogs->last().title, title_success);

    // Declined: the employees' file alone.
    fs::remove(out("M0987654321_2024.txt"));
    dialogs->file_names.push_back(QString::fromStdString(out("again.txt").string()));
    dialogs->answers.push_back(false);
    w->btn_cp8d->click();
    EXPECT_EQ(file_text(out("again.txt")), with_crlf(expected_cp8d_2024()));
    EXPECT_FALSE(fs::exists(out("M0987654321_2024.txt")));
}

// A foreign worker's passport typed where the IC goes (as a clerk does, in small letters and
// with blanks): the same files as with the Proof ID left empty, each carrying the identity its
// agency takes for a non-citizen (CP39 the passport and country, PERKESO the SOCSO number, EPF
// the passport, CP8D no IC). A Proof ID that is no IC and not the profile's passport is listed.
TEST_F(AgencyButtons, APassportTypedAsTheProofIdIsReadAsThePassportAndAnyOtherTextIsListed) {
    sql("UPDATE emp_salary SET proof_id = ' a12345678 ' WHERE e_id = 'EMP003'");
    statutoryClass* w = opened("Mar", "2024");
    ASSERT_NE(w, nullptr);
    struct Case {
        QPushButton* button;
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {w->btn_cp39, "cp39.txt", with_crlf(expected_cp39_march())},
        {w->btn_perkeso, "socso.txt", with_crlf(expected_perkeso_march("2.0"))},
        {w->btn_epf, "epf.csv", with_crlf(expected_epf_march())},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        dialogs->file_names.push_back(QString::fromStdString(out(c.name).string()));
        c.button->click();
        EXPECT_EQ(file_text(out(c.name)), c.expected) << c.name;
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->last().title, title_success) << dialogs->last().text.toStdString();
    }
    type_into(w->var_year, "2024");
    choose_in(w->var_month, "Select");
    dialogs->reset();
    dialogs->file_names.push_back(QString::fromStdString(out("cp8d.txt").string()));
    dialogs->answers.push_back(false);
    w->btn_cp8d->click();
    EXPECT_EQ(file_text(out("cp8d.txt")), with_crlf(expected_cp8d_2024()));

    sql("UPDATE emp_salary SET proof_id = 'B1234567' WHERE e_id = 'EMP003'");
    choose_in(w->var_month, "Mar");
    for (QPushButton* b : {w->btn_cp39, w->btn_perkeso, w->btn_epf}) {
        dialogs->reset();
        b->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_NE(dialogs->last().text.toStdString().find(
                      "EMP003: IC number: 'B1234567' is neither a Malaysian IC number nor the "
                      "passport number of the statutory profile ('A12345678')"),
                  std::string::npos)
            << dialogs->last().text.toStdString();
    }
}

// Both CP8D files are checked before either is written, and a file written is always named,
// also when the second one then fails.
TEST_F(AgencyButtons, Cp8dChecksBothFilesBeforeWritingEitherAndNamesAFileWritten) {
    // Eleven digits: the employees' file takes the number, the employer file's field cannot.
    sql("UPDATE statutory_employer SET lhdn_employer_no = 'E09876543210'");
    statutoryClass* w = opened("Select", "2024");
    ASSERT_NE(w, nullptr);
    dialogs->file_names.push_back(QString::fromStdString(out("cp8d.txt").string()));
    dialogs->answers.push_back(true);
    w->btn_cp8d->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    const std::string refused = dialogs->last().text.toStdString();
    EXPECT_NE(refused.find("does not fit its 10 digits"), std::string::npos) << refused;
    EXPECT_NE(refused.find("The CP8D file was not written either."), std::string::npos) << refused;
    EXPECT_TRUE(names_in(work.path() / "out").empty());

    // The employer file cannot be put in place (a directory holds its name): the employees'
    // file, written first, is named in the message beside the failure.
    sql("UPDATE statutory_employer SET lhdn_employer_no = 'E 9876543-21'");
    fs::create_directories(out("M0987654321_2024.txt"));
    dialogs->reset();
    dialogs->file_names.push_back(QString::fromStdString(out("cp8d.txt").string()));
    dialogs->answers.push_back(true);
    w->btn_cp8d->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    const std::string failed = dialogs->last().text.toStdString();
    EXPECT_EQ(file_text(out("cp8d.txt")), with_crlf(expected_cp8d_2024()));
    EXPECT_NE(failed.find("The CP8D file was saved"), std::string::npos) << failed;
    EXPECT_NE(failed.find(out("cp8d.txt").string()), std::string::npos) << failed;
    EXPECT_NE(failed.find("Could not save " + out("M0987654321_2024.txt").string()),
              std::string::npos)
        << failed;
}

TEST_F(AgencyButtons, RowsToMendAreListedInOneMessageAndNothingIsWritten) {
    sql("UPDATE emp_salary SET itaxno = '' WHERE e_id = 'EMP001'");
    sql("UPDATE emp_salary SET name = 'LIM AH K\xC3\x96W' WHERE e_id = 'EMP004'");
    sql("UPDATE emp_salary SET proof_id = '' WHERE e_id = 'EMP002'");
    const auto before = names_in(work.path());
    statutoryClass* w = opened("Mar", "2024");
    ASSERT_NE(w, nullptr);
    struct Case {
        QPushButton* button;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {w->btn_cp39,
         {"EMP001: income tax number: is missing", "EMP004: name: holds characters outside ASCII"}},
        {w->btn_perkeso,
         {"EMP002: IC number: is missing", "EMP004: name: holds characters outside ASCII"}},
        {w->btn_epf, {"EMP002: IC number: is missing, and so is the passport number"}},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        c.button->click();
        EXPECT_TRUE(dialogs->file_dialogs.empty()) << "no save dialog while rows need mending";
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        const std::string text = dialogs->last().text.toStdString();
        for (const auto& l : c.listed)
            EXPECT_NE(text.find(l), std::string::npos) << text;
    }
    EXPECT_EQ(names_in(work.path()), before);
    EXPECT_TRUE(names_in(work.path() / "out").empty());
}

TEST_F(AgencyButtons, AMonthOrYearThatNamesNoRowsIsAClearMessage) {
    statutoryClass* w = opened("May", "2024");
    ASSERT_NE(w, nullptr);
    struct Case {
        QString month, year;
        QPushButton* button;
        QString message;
    };
    const std::vector<Case> cases = {
        {"May", "2024", w->btn_cp39, "There are no payroll rows for May 2024."},
        {"Select", "2024", w->btn_epf, "Choose the month (Jan to Dec) of the files."},
        {"Mar", "24", w->btn_perkeso, "The year must be a number of four digits."},
        {"Mar", "2021", w->btn_perkeso, "No PERKESO file layout is carried for March 2021"},
        {"Mar", "2025", w->btn_cp8d, "There are no payroll rows for 2025."},
        {"Mar", "2022", w->btn_cp8d, "No CP8D file layout is carried for 2022"},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        choose_in(w->var_month, c.month);
        type_into(w->var_year, c.year);
        c.button->click();
        EXPECT_TRUE(dialogs->file_dialogs.empty());
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_TRUE(dialogs->last().text.startsWith(c.message))
            << dialogs->last().text.toStdString();
    }
}

TEST_F(AgencyButtons, AFailedWriteIsReportedAndACancelWritesNothing) {
    statutoryClass* w = opened("Mar", "2024");
    ASSERT_NE(w, nullptr);
    dialogs->file_names.push_back(QString::fromStdString(out("missing-dir/cp39.txt").string()));
    w->btn_cp39->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(dialogs->last().text.startsWith("Could not save"))
        << dialogs->last().text.toStdString();

    dialogs->reset();
    dialogs->file_names.push_back(QString()); // cancelled
    w->btn_epf->click();
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
