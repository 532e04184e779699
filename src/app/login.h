#pragma once
// The login window: the program's main window.
#include "data/passwords.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string>

namespace ems {

struct SignIn {
    enum class Outcome { Missing, Invalid, Ok } outcome = Outcome::Invalid;
    std::string utype;
};

// Checks an ID and password against the user table; a plain stored password that matches is
// rewritten in the hash form and committed when the database takes the write without waiting
// (a read-only or locked database leaves it for the next sign-in). An unknown ID goes through
// `verify` as a known one does (against a dummy hash). Throws on database failures.
SignIn sign_in(const std::string& uid, const std::string& password,
               const PasswordVerifier& verify = verify_password_hash);

inline const char* msg_fields_required = "All fields are required";
inline const char* msg_invalid_login = "Invalid USERNAME / PASSWORD";

} // namespace ems

class Login_System : public QWidget {
    Q_OBJECT
public:
    // Throws std::runtime_error when the login picture cannot be read.
    Login_System();

    QLineEdit* txt_user;
    QLineEdit* txt_pass;
    QPushButton* btn_login;
    QPushButton* btn_admin;
    QLabel* information;

public slots:
    void login();
    void login_admin();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sign_in_and_open(bool admin_button);
};
