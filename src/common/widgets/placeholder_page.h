#pragma once

#include <QWidget>

namespace vantorel::common {

// A page whose workspace is not built yet: its name, centred on white.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

} // namespace vantorel::common
