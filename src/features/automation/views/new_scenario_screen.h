#pragma once

#include <QWidget>

namespace vantorel::automation {

// The automation workspace, the page of "/automation"; a placeholder until the workspace arrives.
class NewScenarioScreen : public QWidget {
    Q_OBJECT
public:
    explicit NewScenarioScreen(QWidget* parent = nullptr);
};

} // namespace vantorel::automation
