#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vantorel::platform {

struct ToastAction {
    QString content;   // the button's label
    QString arguments; // what its activation carries
};

// What a toast XML document shows, read back for a facility that takes the parts one by one.
struct ToastContent {
    QString scenario;    // "incomingCall", "reminder", … or empty
    QString imageSource; // the src of the first <image>, as written (a file:/// address)
    QStringList texts;   // the <text> lines of the binding, in order
    QList<ToastAction> actions;
};

// Throws vantorel::Error when the text is not a well-formed <toast> document.
ToastContent parseToastXml(const QString& xml);

} // namespace vantorel::platform
