/*
 * Decides which requests and navigations a page may make. LoopbackOnlyInterceptor asks
 * isLocalAddress() about each request and records what it blocks; HeldPage asks sameOrigin() about
 * main-frame navigations and lets subframes through, leaving their requests to the interceptor.
 */
#include "platform/web_engine/web_page_internals.h"

#include <QMutexLocker>
#include <QSet>

namespace vantorel::platform {

bool isLocalAddress(const QUrl& url)
{
    static const QSet<QString> ownSchemes{QStringLiteral("file"), QStringLiteral("data"), QStringLiteral("blob"),
                                          QStringLiteral("qrc"), QStringLiteral("about")};
    if (ownSchemes.contains(url.scheme()))
        return true;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    if (a.scheme() != b.scheme())
        return false;
    // Each file is an origin of its own.
    if (a.isLocalFile())
        return a.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == b.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
    // An address without a port reads as -1, so two such addresses match, while ports 8080 and
    // 9090 on one host are two origins.
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

void LoopbackOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (isLocalAddress(info.requestUrl()))
        return;
    info.block(true);
    // Guards the list against blocked(), which copies it under the same lock.
    QMutexLocker lock(&mutex_);
    blocked_.append(info.requestUrl());
}

QList<QUrl> LoopbackOnlyInterceptor::blocked() const
{
    QMutexLocker lock(&mutex_);
    return blocked_;
}

bool HeldPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || sameOrigin(url, origin))
        return true;
    // Other kinds, such as a form submission or a step back, are refused without a report.
    if (type == NavigationTypeLinkClicked || type == NavigationTypeOther || type == NavigationTypeRedirect)
        emit leavingOrigin(url);
    return false;
}

void HeldPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                        const QString& source)
{
    emit consoleLine(int(level), message, line, source);
}

} // namespace vantorel::platform
