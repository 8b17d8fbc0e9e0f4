#pragma once

#include "core/async/single_flight.h"
#include "features/automation/services/virtual_environment.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace vantorel::automation {

// The single owner of the shared virtual environment: sets it up on first
// use (callers that overlap share one set-up), keeps it, installs packages
// into it and rebuilds it on request.
class VirtualEnvironmentManager {
public:
    static VirtualEnvironmentManager& instance();

    // The system Python new environments are made from; empty: detected.
    void setBaseInterpreter(QString path) { baseInterpreter_ = std::move(path); }

    // The ready environment; set up on first use. Throws when set-up fails,
    // and the next call tries again.
    QCoro::Task<VirtualEnvironment*> getVirtualEnvironment();
    QCoro::Task<QString> getPythonPath();
    // Deletes the environment and makes a new one.
    QCoro::Task<> recreateVirtualEnvironment();
    // pip install <package> --no-cache-dir in the environment; each output
    // line goes to onOutput. Throws "Failed to install <package>: <stderr>".
    QCoro::Task<> installPackage(QString package, std::function<void(const QString&)> onOutput = {});

    bool isReady() const { return initialized_; }

private:
    QCoro::Task<VirtualEnvironment*> setUp();

    std::unique_ptr<VirtualEnvironment> environment_;
    QString pythonPath_;
    bool initialized_ = false;
    QString baseInterpreter_;
    async::SingleFlight<VirtualEnvironment*> setUpFlight_;
};

} // namespace vantorel::automation
