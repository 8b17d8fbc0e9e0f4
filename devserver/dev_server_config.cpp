#include "devserver/dev_server_config.h"

#include <QStringList>

namespace vantorel::devserver {

QHash<QString, Secret> DevServerConfig::secretsFromEnvironment(const QStringList& names)
{
    QHash<QString, Secret> secrets;
    for (const QString& name : names) {
        const QString value = qEnvironmentVariable(name.toUtf8().constData());
        if (!value.isEmpty())
            secrets.insert(name, Secret(value));
    }
    return secrets;
}

} // namespace vantorel::devserver
