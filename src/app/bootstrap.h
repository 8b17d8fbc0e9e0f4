#pragma once

#include "core/error.h"

#include <QCoroTask>

namespace vantorel::app {

// Start-up ended before any window: its reason is already printed, and the
// program ends with this code.
class StartupExit : public Error {
public:
    StartupExit(int exitCode, QString message) : Error(std::move(message)), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// The start-up steps that run at most once per window; each flag is set only
// after its step finished without error.
struct BootstrapFlags {
    bool environmentLoaded = false;
    bool preferencesRegistered = false;
    bool backendConnected = false;
    bool toastsInitialized = false;
    bool updaterInitialized = false;
};
BootstrapFlags& bootstrapFlags();

// The services both kinds of window share, in order: the environment asset,
// the preferences store, the backend connection (throws StartupExit(1) after
// printing "Supabase URL or Anon Key is not set." when either is missing), the
// toast service and the update checker (each only when its switch is on). The
// update checker's start runs the first check, so this ends after it. A second
// call skips every step already done.
QCoro::Task<> bootstrapSharedServices(bool startUpdater, bool startToasts);

// The update checker's step alone (after the environment is loaded): ends after
// its first check, which waits its pause first. Skipped once done.
QCoro::Task<> startUpdateChecks();

} // namespace vantorel::app
