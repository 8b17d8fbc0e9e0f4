#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The environment asset ".env" in the application's assets folder: the backend
// project's address and key and the Google client id, as KEY=VALUE lines.
namespace vantorel::app {

// The assets folder: VANTOREL_ASSETS_DIR when set, else "assets" beside the executable.
QString assetsDir();

// KEY=VALUE lines; blank lines and "#" comments are skipped, an "export " prefix
// is allowed, a value may be quoted ('...' or "...") and an unquoted one ends at " #".
QHash<QString, QString> parseDotEnv(const QByteArray& text);

// Reads <assetsDir>/.env into the environment map. Throws vantorel::Error when
// the file cannot be read.
void loadEnv();
// Replaces the environment map (tests).
void setEnvFileValues(QHash<QString, QString> values);

// A value of the environment: the process environment wins over the file, so a
// run (or a test) can point the application elsewhere. An empty value is no value.
std::optional<QString> envValue(const QString& key);

} // namespace vantorel::app
