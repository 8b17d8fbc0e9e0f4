#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vantorel::devserver {

// One frame a client sent: {"topic","event","payload","ref","join_ref"}.
// Members of the wrong type read as empty: a payload that is not an object is
// {}, a ref that is not a string is null.
struct ClientFrame {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref = QJsonValue::Null;
    QString joinRef;
};

// Reads a text frame. Throws Error when it is not a JSON object.
ClientFrame readClientFrame(const QByteArray& text);

} // namespace vantorel::devserver
