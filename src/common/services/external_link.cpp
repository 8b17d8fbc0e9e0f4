/*
 * Checks an address's scheme and then asks the system to open it; || stops at a failed check, so a
 * refused address never gets there.
 */
#include "common/services/external_link.h"

#include "core/error.h"
#include "platform/url_launcher/link_text.h"
#include "platform/url_launcher/url_opener.h"

namespace vantorel::common {

void launchExternalUrl(const QUrl& url, const QString& shown)
{
    if (!platform::isOpenableTextLink(url) || !platform::systemUrlOpener().open(url))
        throw Error(QStringLiteral("Could not launch ") + shown, QStringLiteral("launch"));
}

} // namespace vantorel::common
