#pragma once

#include <QWidget>

namespace vantorel::command {

// The command screen (chat over notes, spaces and the web), the page of "/command"; a placeholder until the workspace arrives.
class CommandScreen : public QWidget {
    Q_OBJECT
public:
    explicit CommandScreen(QWidget* parent = nullptr);
};

} // namespace vantorel::command
