/*
 * Hands out one ready virtual environment and runs pip inside it. Requests not served from the
 * cached values go through getVirtualEnvironment, which joins or starts the single set-up flight.
 * A rebuild deletes the folder, forgets the cached state and then takes that same path.
 * initialized_ turns true only after create() has succeeded, so a failed set-up is tried again on
 * the next request.
 */
#include "features/automation/services/virtual_environment_manager.h"

#include "core/error.h"
#include "core/log.h"

namespace vantorel::automation {

namespace {
// Outside the coroutine: g++ 12 miscompiles braced lists in them.
platform::ProcessSpec pipInstall(const VirtualEnvironment& environment, const QString& package)
{
    platform::ProcessSpec spec;
    spec.program = environment.getPipPath();
    spec.arguments = QStringList{QStringLiteral("install"), package, QStringLiteral("--no-cache-dir")};
    spec.environment = environment.getEnvironment();
    return spec;
}
} // namespace

VirtualEnvironmentManager& VirtualEnvironmentManager::instance()
{
    static VirtualEnvironmentManager manager;
    return manager;
}

QCoro::Task<VirtualEnvironment*> VirtualEnvironmentManager::getVirtualEnvironment()
{
    // Both conditions are needed: environment_ is already assigned while create() is still
    // running, and it stays assigned after create() has thrown.
    if (environment_ && initialized_)
        co_return environment_.get();
    co_return co_await setUpFlight_.run([this] { return setUp(); });
}

QCoro::Task<VirtualEnvironment*> VirtualEnvironmentManager::setUp()
{
    environment_ = std::make_unique<VirtualEnvironment>(baseInterpreter_);
    VirtualEnvironment* environment = environment_.get();
    vlog::info("Virtual environment ", environment->directory(), environment->exists() ? " exists" : " is missing");
    co_await environment->create();
    // recreateVirtualEnvironment can reset environment_ while create() is suspended. Comparing the
    // pointers comes before the next use of environment, which would otherwise reach a deleted
    // object.
    if (environment_.get() != environment)
        throw Error(QStringLiteral("The virtual environment was replaced during its set-up"));
    pythonPath_ = environment->getPythonExecutablePath();
    initialized_ = true;
    co_return environment;
}

QCoro::Task<QString> VirtualEnvironmentManager::getPythonPath()
{
    if (pythonPath_.isEmpty() || !initialized_)
        co_await getVirtualEnvironment();
    // A copy: QCoro moves an lvalue given to co_return, which would empty the cache.
    const QString path = pythonPath_;
    co_return path;
}

QCoro::Task<> VirtualEnvironmentManager::recreateVirtualEnvironment()
{
    if (environment_)
        environment_->cleanup();
    else
        VirtualEnvironment(baseInterpreter_).cleanup();
    // All three cached values are reset together; with initialized_ left true, getPythonPath could
    // hand out a path into the deleted folder.
    environment_.reset();
    pythonPath_.clear();
    initialized_ = false;
    co_await getVirtualEnvironment();
}

QCoro::Task<> VirtualEnvironmentManager::installPackage(QString package, std::function<void(const QString&)> onOutput)
{
    VirtualEnvironment* environment = co_await getVirtualEnvironment();
    vlog::info("✅ Package allowed: ", package);
    platform::ProcessResult result;
    try {
        const platform::ProcessSpec install = pipInstall(*environment, package);
        const std::function<void(platform::Channel, const QString&)> relay = [onOutput](platform::Channel,
                                                                                       const QString& line) {
            if (onOutput && !line.trimmed().isEmpty())
                onOutput(line);
        };
        result = co_await platform::runToEnd(install, relay);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Failed to install ") + package + QStringLiteral(": ") + e.message());
    }
    // A pip that ran but failed reports through its exit code, not an exception. This throw stands
    // outside the try block, so the message gets its prefix once.
    if (result.exitCode != 0)
        throw Error(QStringLiteral("Failed to install ") + package + QStringLiteral(": ") + result.standardError.trimmed());
    vlog::info("Installed package: ", package);
}

} // namespace vantorel::automation
