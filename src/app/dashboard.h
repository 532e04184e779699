#pragma once
// The administrator's dashboard: opens every other window.
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

namespace ems {
// "Welcome to Orvalis Payroll System\t\tVersion 10\t\t Date: DD-MM-YYYY\t\t Time: HH:MM:SS"
QString clock_text(const QDateTime& now);
} // namespace ems

class PMS : public QWidget {
    Q_OBJECT
public:
    // Throws std::runtime_error when a dashboard picture cannot be read.
    explicit PMS(QWidget* parent);

    QLabel* lbl_clock;
    QPushButton* btn_logout;
    // Every menu and report button by its text.
    std::map<QString, QPushButton*> buttons;

public slots:
    void logout();
    void update_content();

private:
    QTimer clock_;
};
