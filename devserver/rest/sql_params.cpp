#include "devserver/rest/sql_params.h"

#include "devserver/rest/rest_error.h"

namespace vantorel::devserver::rest {

QString SqlParams::add(const QString& value)
{
    if (value.contains(QChar(0)))
        throw RestError(400, QStringLiteral("22021"), QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
    values_.append(value);
    return QStringLiteral("$%1").arg(values_.size());
}

QString quoteIdent(const QString& name)
{
    // An alias is the one name that comes from the request unchecked by the catalog; a NUL
    // would cut the statement short where libpq reads it.
    if (name.contains(QChar(0)))
        throw RestError::parse(QStringLiteral("a name must not contain NUL"));
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace vantorel::devserver::rest
