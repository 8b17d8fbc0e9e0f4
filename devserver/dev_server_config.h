#pragma once

#include "core/secret.h"

#include <QHash>
#include <QString>

namespace vantorel::devserver {

// How hard the auth endpoints are to guess against. Codes die after
// codeMaxFailures wrong tries; each client may make clientAttempts password
// sign-ins and verifies per window, and each address may see addressFailures
// wrong passwords or codes per window; beyond that the answer is 429.
struct AuthLimits {
    int codeLifetimeSeconds = 3600;
    int codeMaxFailures = 5;
    int windowSeconds = 300;
    int clientAttempts = 30;
    int addressFailures = 10;
};

struct DevServerConfig {
    quint16 port = 0;                 // 0: a free port
    QString pgConninfo;               // libpq connection string of the project database
    Secret jwtSecret;                 // empty: a random secret for this run
    bool autoConfirm = false;         // sign-ups are confirmed without the e-mail link
    QString siteUrl = QStringLiteral("http://localhost:3000");
    qint64 accessTokenSeconds = 3600; // lifetime of user access tokens
    AuthLimits authLimits;
    QString storageDir;               // object bytes of storage; empty: a temporary folder for this run
    qint64 maxUploadBytes = 50LL * 1024 * 1024;  // the largest stored object; buckets may set less
    qint64 maxBodyBytes = 64LL * 1024 * 1024;    // the largest body of any other request
    QString appVersion = QStringLiteral(VANTOREL_VERSION); // the version the release-site stand-in's update feed names
    // Server-side configuration that functions hand out (OPENAI_API_KEY, …).
    // Taken from the server's environment, never from committed files.
    QHash<QString, Secret> secrets;

    // The variables of `names` that are set in the environment.
    static QHash<QString, Secret> secretsFromEnvironment(const QStringList& names);

    // A data folder that lasts from run to run: the signing secret in
    // "<dir>/jwt-secret" (made once, owner-only), the stored objects in
    // "<dir>/storage". Fills jwtSecret (unless set) and storageDir; throws
    // vantorel::Error when the folder or the secret cannot be made or read.
    void useDataDir(const QString& dir);
};

} // namespace vantorel::devserver
