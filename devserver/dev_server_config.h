#pragma once

#include "core/secret.h"

#include <QHash>
#include <QString>

namespace vantorel::devserver {

struct DevServerConfig {
    quint16 port = 0;                 // 0: a free port
    QString pgConninfo;               // libpq connection string of the project database
    Secret jwtSecret;                 // empty: a random secret for this run
    bool autoConfirm = false;         // sign-ups are confirmed without the e-mail link
    QString siteUrl = QStringLiteral("http://localhost:3000");
    qint64 accessTokenSeconds = 3600; // lifetime of user access tokens
    QString storageDir;               // object bytes of storage; empty: a temporary folder for this run
    qint64 maxUploadBytes = 50LL * 1024 * 1024;  // the largest stored object; buckets may set less
    qint64 maxBodyBytes = 64LL * 1024 * 1024;    // the largest body of any other request
    // Server-side configuration that functions hand out (OPENAI_API_KEY, …).
    // Taken from the server's environment, never from committed files.
    QHash<QString, Secret> secrets;

    // The variables of `names` that are set in the environment.
    static QHash<QString, Secret> secretsFromEnvironment(const QStringList& names);
};

} // namespace vantorel::devserver
