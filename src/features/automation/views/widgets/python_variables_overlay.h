#pragma once

#include "features/automation/models/run_result.h"
#include "features/automation/services/variables_display.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::automation {

class PythonVariablesOverlay;

// Lets the scenario screen and its Python side refresh or clear the overlay from outside it.
class PythonVariablesController : public VariablesDisplay {
    Q_OBJECT
public:
    using VariablesDisplay::VariablesDisplay;

    QCoro::Task<> refreshVariables() override;
    void clearVariables() override;
    // The session's active flag as the screen sees it.
    void setSessionActive(bool active) override;

private:
    friend class PythonVariablesOverlay;
    void attach(PythonVariablesOverlay* overlay);
    void detach(PythonVariablesOverlay* overlay);
    QPointer<PythonVariablesOverlay> overlay_;
};

// The floating panel over the canvas that lists the session's variables with
// their types and values. Empty and of no size while the session is not
// active or nothing is listed.
class PythonVariablesOverlay : public QFrame {
    Q_OBJECT
public:
    using CodeRunner = std::function<QCoro::Task<RunResult>(QString)>;
    struct Variable {
        QString name;
        QString type;
        QString value;
    };

    PythonVariablesOverlay(CodeRunner runner, bool sessionActive, PythonVariablesController* controller,
                           QWidget* parent = nullptr);
    ~PythonVariablesOverlay() override;

    QCoro::Task<> refreshVariables();
    void clearVariables();
    void setSessionActive(bool active);
    void setController(PythonVariablesController* controller);

    const QList<Variable>& variables() const { return variables_; }
    bool isLoading() const { return loading_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

private:
    void setVariables(QList<Variable> variables);
    void rebuild();

    CodeRunner runner_;
    bool sessionActive_;
    QPointer<PythonVariablesController> controller_;
    QList<Variable> variables_;
    bool loading_ = false;
    bool expanded_ = true;
    QWidget* header_;
    QWidget* spinner_;
    QToolButton* toggle_;
    QScrollArea* body_;
    QVBoxLayout* list_;
};

} // namespace vantorel::automation
