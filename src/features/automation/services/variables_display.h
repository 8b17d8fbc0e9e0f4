#pragma once

#include <QCoroTask>
#include <QObject>

namespace vantorel::automation {

// What the Python side of a scenario asks of the panel that lists the global
// session's variables: to read them again after a run, to empty itself when
// the session's names are gone, and whether the session is active. The
// scenario screen's variables controller implements it.
class VariablesDisplay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> refreshVariables() = 0;
    virtual void clearVariables() = 0;
    virtual void setSessionActive(bool active) = 0;
};

} // namespace vantorel::automation
