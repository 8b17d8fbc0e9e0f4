#pragma once

#include "core/state/provider_container.h"

#include <QString>
#include <QStringList>

namespace vantorel::app {

// Whether `link` lies under the release site `base`: the same scheme, host and
// port (a missing port counts as the scheme's own) and a path at or below the
// base's path, segment by segment. A link to another host that merely starts
// with the same text ("https://site.app.example.com") does not count.
bool isUnderReleaseSite(const QString& link, const QString& base);

// Keeps the first "--url=<link>" argument as the pending authentication link
// when it lies under the release site; any other link is ignored.
void handleDeepLinkArgs(const QStringList& arguments, state::ProviderContainer& container);

} // namespace vantorel::app
