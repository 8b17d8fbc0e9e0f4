#pragma once

#include <QWidget>

namespace vantorel::settings {

// The settings screen, the page of "/settings"; a placeholder until it arrives.
class SettingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingScreen(QWidget* parent = nullptr);
};

} // namespace vantorel::settings
