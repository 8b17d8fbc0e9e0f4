#include "app/release_site.h"

#include "app/environment.h"

namespace vantorel::app {

QString releaseSiteBaseUrl()
{
    QString base = envValue(QStringLiteral("RELEASE_SITE_BASE_URL")).value_or(defaultReleaseSiteBaseUrl);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace vantorel::app
