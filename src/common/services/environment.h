#pragma once

#include "core/state/value_providers.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace vantorel::common {

// The settings of the window: the environment asset ".env" in the assets
// folder (the backend project's address and key, the services' addresses, the
// Google client id) under the process environment, which wins so that a run
// (or a test) can point the application elsewhere.
class Environment {
public:
    Environment() = default;
    explicit Environment(QHash<QString, QString> fileValues) : fileValues_(std::move(fileValues)) {}

    // A value; an empty one is no value.
    std::optional<QString> value(const QString& key) const;
    QString value(const QString& key, const QString& fallback) const { return value(key).value_or(fallback); }

    // The base address of the release site, without a trailing "/": the
    // authentication pages ("/email-confirmation", "/reset-password",
    // "/email-confirmed") and the update feed ("/updates/appcast.xml") lie under
    // it. RELEASE_SITE_BASE_URL when set, else the product's site.
    QString releaseSiteBaseUrl() const;

    bool operator==(const Environment&) const = default;

private:
    QHash<QString, QString> fileValues_;
};

inline const QString defaultReleaseSiteBaseUrl = QStringLiteral("https://vantorel.app");

// KEY=VALUE lines; blank lines and "#" comments are skipped, an "export " prefix
// is allowed, a value may be quoted ('...' or "...") and an unquoted one ends at " #".
QHash<QString, QString> parseDotEnv(const QByteArray& text);

// The environment of <assetsDir>/.env. Throws vantorel::Error when the file cannot be read.
Environment loadEnvironment(const QString& assetsDir);

// The window's environment: set by the shell at start-up (tests set their
// own); until then only the process environment.
extern const state::StateProvider<Environment> environmentProvider;

} // namespace vantorel::common
