/*
 * Fills configuration values from the environment and from a data folder. useDataDir() prepares
 * the folder, takes the signing secret from it through readOrCreateSecret() when none is set, and
 * points storageDir inside it. Keeping the secret on disk lets a token signed in one run still be
 * verified in the next.
 */
#include "devserver/dev_server_config.h"

#include "core/error.h"
#include "devserver/jwt.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace vantorel::devserver {

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

Secret readOrCreateSecret(const QString& path)
{
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the signing secret %1: %2").arg(path, existing.errorString()), QStringLiteral("data-dir"));
        const QString text = QString::fromUtf8(existing.readAll()).trimmed();
        // An empty file is an error and is not replaced, since a new secret would invalidate
        // tokens signed with the old one.
        if (text.isEmpty())
            throw Error(QStringLiteral("The signing secret %1 is empty").arg(path), QStringLiteral("data-dir"));
        existing.setPermissions(ownerOnly); // a copy made with looser rights is tightened again
        return Secret(text);
    }
    const Secret secret = Jwt::randomSecret();
    // Written whole or not at all, and readable by the owner only from the first byte.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly) ||
        file.write(secret.reveal().toUtf8() + '\n') < 0 || !file.commit())
        throw Error(QStringLiteral("Cannot write the signing secret %1: %2").arg(path, file.errorString()), QStringLiteral("data-dir"));
    return secret;
}

} // namespace

QHash<QString, Secret> DevServerConfig::secretsFromEnvironment(const QStringList& names)
{
    QHash<QString, Secret> secrets;
    for (const QString& name : names) {
        const QString value = qEnvironmentVariable(name.toUtf8().constData());
        // A variable set to the empty string counts as not set.
        if (!value.isEmpty())
            secrets.insert(name, Secret(value));
    }
    return secrets;
}

void DevServerConfig::useDataDir(const QString& dir)
{
    QDir root(dir);
    if (!root.mkpath(QStringLiteral("storage")))
        throw Error(QStringLiteral("Cannot make the data folder %1").arg(dir), QStringLiteral("data-dir"));
    // On Unix a folder also needs the execute right before its owner can reach the files in it.
    QFile::setPermissions(root.absolutePath(), ownerOnly | QFileDevice::ExeOwner);
    // A secret set beforehand wins, and the file is then neither read nor made.
    if (jwtSecret.isEmpty())
        jwtSecret = readOrCreateSecret(root.filePath(QStringLiteral("jwt-secret")));
    storageDir = root.filePath(QStringLiteral("storage"));
}

} // namespace vantorel::devserver
