// Sign-in tells nothing about which IDs exist, and no password is left in the clear anywhere
// the program writes or shows.
#include "app/login.h"
#include "data/passwords.h"
#include "kit/record_table.h"
#include "masterdata/masterdata_support.h"
#include "masterdata/user.h"
#include "masterdata/user_accounts.h"
#include "workdir.h"

#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ems;
using namespace ems::test;

namespace {

// A verifier that does the real work and records what it was given.
struct CountingVerifier {
    int calls = 0;
    std::vector<std::string> hashes;
    PasswordVerifier verifier() {
        return [this](std::string_view hash, std::string_view typed) {
            ++calls;
            hashes.emplace_back(hash);
            return verify_password_hash(hash, typed);
        };
    }
};

TEST_F(WindowTest, EverySignInGoesThroughOneVerificationKnownIdOrNot) {
    add_user("plain1", "old-plain-pw", "Employee");
    add_user("gone", hash_password("pw-gone"), "Employee", "Inactive");
    const std::string admin_hash = scalar("select pass from user where uid = ?", {admin_id});
    const std::string dummy(dummy_password_hash());
    struct Case {
        const char* uid;
        const char* typed;
        SignIn::Outcome outcome;
        std::string verified_against;
    };
    const std::vector<Case> cases = {
        {"nobody", "whatever", SignIn::Outcome::Invalid, dummy},
        {"ADMIN", admin_password.c_str(), SignIn::Outcome::Invalid, dummy},
        {admin_id.c_str(), "wrong", SignIn::Outcome::Invalid, admin_hash},
        {admin_id.c_str(), admin_password.c_str(), SignIn::Outcome::Ok, admin_hash},
        {"gone", "pw-gone", SignIn::Outcome::Invalid,
         scalar("select pass from user where uid = 'gone'")},
        {"plain1", "wrong", SignIn::Outcome::Invalid, dummy},
        {"plain1", "old-plain-pw", SignIn::Outcome::Ok, dummy}, // then rewritten as a hash
    };
    for (const Case& c : cases) {
        CountingVerifier v;
        EXPECT_EQ(sign_in(c.uid, c.typed, v.verifier()).outcome, c.outcome) << c.uid;
        ASSERT_EQ(v.calls, 1) << c.uid << " / " << c.typed;
        EXPECT_EQ(v.hashes.front(), c.verified_against) << c.uid << " / " << c.typed;
    }
    EXPECT_TRUE(is_password_hash(scalar("select pass from user where uid = 'plain1'")));
    CountingVerifier v;
    EXPECT_EQ(sign_in("plain1", "old-plain-pw", v.verifier()).outcome, SignIn::Outcome::Ok);
    EXPECT_EQ(v.calls, 1);
}

std::string bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SecretsTest : public WindowTest {
protected:
    // Signs in through the login window as a user would.
    void sign_in_window(Login_System& login, const QString& uid, const QString& pass) {
        login.txt_user->clear();
        login.txt_pass->clear();
        QTest::keyClicks(login.txt_user, uid);
        QTest::keyClicks(login.txt_pass, pass);
        QTest::keyClick(login.txt_pass, Qt::Key_Return);
    }

    // Clicks the account's row, which loads it into the form.
    static void load_row(userClass* w, const QString& uid) {
        const int row = row_of(w->UserTable, uid);
        ASSERT_GE(row, 0) << uid.toStdString();
        click_row(w->UserTable, row);
    }

    // The password entry drawn with two different passwords of one length: the same picture.
    static void expect_masked(QLineEdit* entry, const QString& a, const QString& b) {
        ASSERT_EQ(a.size(), b.size());
        entry->setText(a);
        const QImage first = entry->grab().toImage();
        entry->setText(b);
        const QImage second = entry->grab().toImage();
        EXPECT_EQ(first, second) << "the entry shows what is typed";
        EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
        entry->clear();
    }
};

TEST_F(SecretsTest, NoPasswordIsLeftInTheClearAfterSignInsSavesAndUpdates) {
    // Plain passwords of an older database, and passwords typed during the round.
    const std::vector<std::string> secrets = {
        "Legacy-Plain-Pass-1",  "Legacy-Plain-Pass-2", "Legacy-Plain-Pass-3", "Wrong-Typed-Pass-4",
        "Unknown-Typed-Pass-5", "New-Account-Pass-6",  "Updated-Pass-7",      admin_password};
    add_user("legacy1", secrets[0], "Employee");
    add_user("legacy2", secrets[1], "Employee");
    add_user("legacy3", secrets[2], "Employee");
    // Another window's connection stays open through the round, so the -wal file is not taken
    // away when each action's connection closes: what it keeps counts too.
    auto other_window = open_db();
    ASSERT_EQ(query(other_window, "select count(*) from user").text(0, 0), "4");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        Login_System login;
        login.show();
        expect_masked(login.txt_pass, "aaaaaaaa", "Zq9#Zq9#");
        sign_in_window(login, "legacy1", QString::fromStdString(secrets[0])); // rewritten
        sign_in_window(login, QString::fromStdString(admin_id), QString::fromStdString(secrets[3]));
        sign_in_window(login, "nobody", QString::fromStdString(secrets[4]));
        sign_in_window(login, QString::fromStdString(admin_id),
                       QString::fromStdString(admin_password));

        auto* users = new userClass(&login);
        users->show();
        expect_masked(users->txt_pass, "aaaaaaaa", "Zq9#Zq9#");
        users->txt_uid->setText("newbie");
        users->txt_name->setText("New Person");
        QTest::keyClicks(users->txt_pass, QString::fromStdString(secrets[5]));
        users->btn_save->click();
        load_row(users, "legacy2");
        users->txt_name->setText("Renamed");
        QTest::keyClicks(users->txt_pass, QString::fromStdString(secrets[6]));
        users->btn_update->click();
        load_row(users, "legacy3");
        dialogs->answers.push_back(true);
        users->btn_delete->click();
        sign_in_window(login, "legacy2", QString::fromStdString(secrets[6]));
        sign_in_window(login, "newbie", QString::fromStdString(secrets[5]));
        settle();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    // The round did what it should.
    EXPECT_EQ(
        dialogs->texts(),
        (std::vector<QString>{"Invalid USERNAME / PASSWORD", "Invalid USERNAME / PASSWORD",
                              masterdata::msg_user_added, masterdata::msg_user_updated,
                              masterdata::msg_user_delete_question, masterdata::msg_user_deleted}));
    EXPECT_EQ(scalar("select count(*) from user where uid = 'legacy3'"), "0");
    for (const char* uid : {"legacy1", "legacy2", "newbie"})
        EXPECT_TRUE(is_password_hash(scalar("select pass from user where uid = ?", {uid}))) << uid;
    EXPECT_EQ(sign_in("legacy2", secrets[6]).outcome, SignIn::Outcome::Ok);

    std::string messages;
    for (const QString& t : dialogs->texts())
        messages += t.toStdString() + "\n";
    // Every file of the working directory: the database with its freed pages, its -wal file,
    // the payslip files, settings.
    std::vector<std::pair<std::string, std::string>> places = {
        {"standard output", out}, {"error output", err}, {"messages", messages}};
    for (const auto& e : std::filesystem::recursive_directory_iterator(work.path()))
        if (e.is_regular_file())
            places.emplace_back(e.path().filename().string(), bytes_of(e.path()));
    for (const auto& [where, bytes] : places)
        for (const std::string& secret : secrets)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << where;
}

} // namespace
