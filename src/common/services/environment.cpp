/*
 * Answers settings from two layers. loadEnvironment reads the asset and parseDotEnv turns it into
 * the map that an Environment holds; value() asks the process first and falls back to that map.
 * environmentProvider starts with an empty map.
 */
#include "common/services/environment.h"

#include "core/error.h"

#include <QDir>
#include <QFile>

namespace vantorel::common {

namespace {
QString unquoted(QString value)
{
    // Quotes are handled before the comment search and return early, so a '#' inside them stays:
    // "a # b" in quotes gives a # b, but without them gives a.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    const qsizetype comment = value.indexOf(QStringLiteral(" #"));
    if (comment >= 0)
        value.truncate(comment);
    return value.trimmed();
}
} // namespace

std::optional<QString> Environment::value(const QString& key) const
{
    const QString fromProcess = qEnvironmentVariable(key.toUtf8().constData());
    if (!fromProcess.isEmpty())
        return fromProcess;
    const QString fromFile = fileValues_.value(key);
    if (!fromFile.isEmpty())
        return fromFile;
    return std::nullopt;
}

QString Environment::releaseSiteBaseUrl() const
{
    // Callers append paths that begin with a slash, so "x//" has to become "x".
    QString base = value(QStringLiteral("RELEASE_SITE_BASE_URL"), defaultReleaseSiteBaseUrl);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QHash<QString, QString> parseDotEnv(const QByteArray& text)
{
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QStringLiteral("export ")))
            line = line.mid(7).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        // Skips a line without '=' (-1) and one with an empty key (0).
        if (equals <= 0)
            continue;
        // A repeated key keeps its last value.
        values.insert(line.left(equals).trimmed(), unquoted(line.mid(equals + 1).trimmed()));
    }
    return values;
}

Environment loadEnvironment(const QString& assetsDir)
{
    const QString path = QDir(assetsDir).filePath(QStringLiteral(".env"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot load the environment asset %1: %2").arg(path, file.errorString()));
    return Environment(parseDotEnv(file.readAll()));
}

const state::StateProvider<Environment> environmentProvider([](state::Ref&) { return Environment(); });

} // namespace vantorel::common
