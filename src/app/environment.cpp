#include "app/environment.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace vantorel::app {

namespace {
QHash<QString, QString>& fileValues()
{
    static QHash<QString, QString> values;
    return values;
}

QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    const qsizetype comment = value.indexOf(QStringLiteral(" #"));
    if (comment >= 0)
        value.truncate(comment);
    return value.trimmed();
}
} // namespace

QString assetsDir()
{
    const QString configured = qEnvironmentVariable("VANTOREL_ASSETS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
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
        if (equals <= 0)
            continue;
        values.insert(line.left(equals).trimmed(), unquoted(line.mid(equals + 1).trimmed()));
    }
    return values;
}

void loadEnv()
{
    const QString path = QDir(assetsDir()).filePath(QStringLiteral(".env"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot load the environment asset %1: %2").arg(path, file.errorString()));
    fileValues() = parseDotEnv(file.readAll());
}

void setEnvFileValues(QHash<QString, QString> values) { fileValues() = std::move(values); }

std::optional<QString> envValue(const QString& key)
{
    const QString fromProcess = qEnvironmentVariable(key.toUtf8().constData());
    if (!fromProcess.isEmpty())
        return fromProcess;
    const QString fromFile = fileValues().value(key);
    if (!fromFile.isEmpty())
        return fromFile;
    return std::nullopt;
}

} // namespace vantorel::app
