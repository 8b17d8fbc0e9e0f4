#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The text forms of the REST query grammar and the query string. Values are
// percent-encoded here, all of them: a space is %20 and "+" is %2B, because
// the server reads a bare "+" as a space.
namespace vantorel::backend::rest {

// Everything but A-Z a-z 0-9 - . _ ~ as %XX of its UTF-8 bytes.
QByteArray percentEncode(const QString& text);
// key=value&… with both sides percent-encoded, in the given order.
QByteArray queryFromItems(const QList<std::pair<QString, QString>>& items);

// An element of an in-list: quoted (with \ and " escaped) when it holds , ( ) " \ { } or white space, or is empty.
QString listElement(const QString& element);
// (a,"b,c") for in.
QString inList(const QStringList& elements);
// A value inside an or/and group: quoted when it holds , ( ) " \ { } : or white space at either end, or is empty.
QString treeValue(const QString& value);
// A PostgreSQL array literal {a,"b c"}: elements quoted when they hold , { } " \ or white space, are empty or NULL.
QString arrayLiteral(const QStringList& elements);
// select= text with white space outside double quotes removed.
QString compactSelect(const QString& columns);
// "a","b" for columns= and on_conflict-like lists.
QString quotedNames(const QStringList& names);
// An RPC argument sent in a GET query: text as is, arrays as {…} literals, others as JSON text.
QString argumentText(const QJsonValue& value);

} // namespace vantorel::backend::rest
