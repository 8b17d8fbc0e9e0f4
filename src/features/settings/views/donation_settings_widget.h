#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class ToggleSwitch;
}

namespace vantorel::settings {

// Links an account of the donation site to the profile: a switch and the
// account's name, which becomes a path of the site (so only letters, digits,
// "_" and "-"). Nothing is stored until "Save".
class DonationSettingsWidget : public QWidget {
    Q_OBJECT
public:
    DonationSettingsWidget(state::ProviderContainer& container, QString userId, QWidget* parent = nullptr);

    common::ToggleSwitch* donationSwitch() const { return switch_; }
    QLineEdit* accountName() const { return accountNameController_; }
    QPushButton* saveButton() const { return save_; }
    bool isDonationEnabled() const { return isDonationEnabled_; }

    QCoro::Task<> saveDonationSettings();

    // Whether `name` may be stored as the account name.
    static bool isValidAccountName(const QString& name);

private:
    void initializeDonationSettings();
    void showState();

    state::ProviderContainer& container_;
    QString userId_;
    QLineEdit* accountNameController_;
    bool isDonationEnabled_ = false;
    bool initialized_ = false;
    bool saving_ = false;
    common::ToggleSwitch* switch_;
    QWidget* linkPart_;
    QPushButton* save_;
};

} // namespace vantorel::settings
