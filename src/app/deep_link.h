#pragma once

#include "core/state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::app {

// Whether `link` lies under the release site `base`: the same scheme, host and
// port (a missing port counts as the scheme's own) and a path at or below the
// base's path, segment by segment. A link to another host that merely starts
// with the same text ("https://site.app.example.com") does not count.
bool isUnderReleaseSite(const QString& link, const QString& base);

// Keeps the first "--url=<link>" argument as the pending authentication link
// when it lies under the release site; any other link is ignored. Answers
// whether the link was kept.
bool handleDeepLinkArgs(const QStringList& arguments, state::ProviderContainer& container);

// Keeps one link as the pending authentication link when it lies under the
// release site; answers whether it was kept.
bool keepDeepLink(const QString& link, state::ProviderContainer& container);

// The link of the first "--url=" argument, or nothing.
std::optional<QString> deepLinkArgument(const QStringList& arguments);

// A second start with a link while a main window runs: hands the link to that
// window ("open-link" over the window channel), which takes it as if it had
// started with it. Answers whether a running main window took the call;
// false (nothing sent) without a link or without such a window.
QCoro::Task<bool> handOverDeepLink(QStringList arguments);

} // namespace vantorel::app
