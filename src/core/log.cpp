/*
 * Drops lines below the current level and writes the others as UTF-8, warnings and errors to
 * stderr and the rest to stdout.
 */
#include "core/log.h"

#include "core/json.h"

#include <QUrl>
#include <cstdio>

namespace vantorel::vlog {

namespace {
Level& currentLevel()
{
    // The environment is read once, on first use; a later setLevel() overrides it.
    static Level level = qEnvironmentVariable("VANTOREL_LOG") == QLatin1String("debug") ? Level::Debug : Level::Info;
    return level;
}
} // namespace

void setLevel(Level level) { currentLevel() = level; }

QString linkForLog(const QString& link)
{
    return QUrl(link).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

namespace detail {

QString part(const QJsonValue& v) { return json::stableText(v); }
QString part(const QJsonObject& v) { return json::stableText(QJsonValue(v)); }
QString part(const QJsonArray& v) { return json::stableText(QJsonValue(v)); }

bool enabled(Level level) { return level >= currentLevel(); }

void write(Level level, const QString& line)
{
    if (!enabled(level))
        return;
    const QByteArray bytes = line.toUtf8() + '\n';
    FILE* out = level >= Level::Warning ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    // Flushed after each line, so output does not wait in a buffer when stdout is a pipe or a
    // file.
    std::fflush(out);
}

} // namespace detail
} // namespace vantorel::vlog
