#pragma once

#include <QCoroTask>
#include <functional>

class QObject;

namespace vantorel::notes {

using NoteSaveCallback = std::function<QCoro::Task<>()>;

// The save callback of the mounted notes screen, or empty when none is
// mounted. The router awaits it before it leaves "/notes".
extern NoteSaveCallback activeNoteSaveCallback;

// A screen publishes its callback when it starts and withdraws it when it
// goes; withdrawing is ignored when a newer screen has published since (the
// old page may be destroyed after the new one was built).
void publishNoteSaveCallback(const QObject* owner, NoteSaveCallback callback);
void withdrawNoteSaveCallback(const QObject* owner);

} // namespace vantorel::notes
