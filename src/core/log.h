#pragma once

#include "core/secret.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <concepts>
#include <string_view>

// Console logging. A line is built from its parts, usually starting with a
// bracketed prefix: vlog::info("[MainNavigation] ", "loaded ", count, " notes").
// A Secret cannot be passed: the overload is deleted, so it fails to compile.
namespace vantorel::vlog {

namespace detail {
inline QString part(const QString& s) { return s; }
inline QString part(const char* s) { return QString::fromUtf8(s); }
inline QString part(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString part(const QByteArray& s) { return QString::fromUtf8(s); }
inline QString part(QChar c) { return QString(c); }
inline QString part(char c) { return QString(QLatin1Char(c)); }
inline QString part(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
QString part(T v) { return QString::number(v); }
template <std::floating_point T>
QString part(T v) { return QString::number(v); }
QString part(const QJsonValue& v);
QString part(const QJsonObject& v);
QString part(const QJsonArray& v);
QString part(const Secret&) = delete;

template <typename... Args>
QString join(const Args&... args)
{
    QString line;
    ((line += part(args)), ...);
    return line;
}

} // namespace detail

// An address as it may appear in a log line: its user info, query and fragment
// (where one-time codes and tokens travel) are left out.
QString linkForLog(const QString& link);

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

namespace detail {
bool enabled(Level level);
void write(Level level, const QString& line);

// A dropped line is not built: its parts can be long (whole answers at debug level).
template <typename... Args>
void log(Level level, const Args&... args)
{
    if (enabled(level))
        write(level, join(args...));
}
} // namespace detail

template <typename... Args>
void debug(const Args&... args) { detail::log(Level::Debug, args...); }
template <typename... Args>
void info(const Args&... args) { detail::log(Level::Info, args...); }
template <typename... Args>
void warn(const Args&... args) { detail::log(Level::Warning, args...); }
template <typename... Args>
void error(const Args&... args) { detail::log(Level::Error, args...); }

// Lines below this level are dropped (default Info; VANTOREL_LOG=debug lowers it).
void setLevel(Level level);

} // namespace vantorel::vlog
