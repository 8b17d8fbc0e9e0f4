// The request and reply table of the tablerun tests, and the helpers that build
// requests and check replies. Kept apart from the QObject test class: moc does not
// read raw string literals, and this file is full of them.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tablerun_test {

struct Expect {
    enum class Error { Null, StartsWith };

    QByteArray line; // when set: the whole reply line, byte for byte
    QJsonValue id;
    QString output;
    Error errorKind = Error::Null;
    QString error;
    QStringList errorContains;
    QList<QByteArray> stderrMarkers; // must show up on tablerun's standard error by the end
};

struct Case {
    const char* name;
    QByteArray line; // one request line, without its line break
    Expect expect;
};

// The table, in the order the rows must run; `workDir` is tablerun's working folder.
QList<Case> protocolCases(const QString& workDir);

// A request line with the given id and plain-text code.
QByteArray request(const QJsonValue& id, const QString& code);
// The request line exactly as the automation workspace's client writes it.
QByteArray clientRequest(const QByteArray& id, const QString& code);
// {"id": <id>, "output": <output>, "error": null} as tablerun writes it.
QByteArray successLine(const QByteArray& idJson, const QByteArray& outputJson);

// Checks one reply line against an expectation (QtTest checks; see currentTestFailed).
void verifyReply(const QByteArray& raw, const Expect& expect);
bool isAscii(const QByteArray& bytes);

} // namespace tablerun_test

Q_DECLARE_METATYPE(tablerun_test::Expect)
