#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace vantorel::platform {

// The object the page sees as channel.objects.hostBridge: calls come in through
// call(), answers go back through replied().
class HostBridgeObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void call(const QString& name, const QString& argsJson, int id) { emit called(name, argsJson, id); }

signals:
    void called(const QString& name, const QString& argsJson, int id);
    // ok false: valueJson is the error message as a JSON array of one text.
    void replied(int id, bool ok, const QString& valueJson);
};

// Blocks every request to a host other than this machine, and counts it.
class LoopbackOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    QList<QUrl> blocked() const;

private:
    mutable QMutex mutex_;
    QList<QUrl> blocked_;
};

// A page held to one origin, whose console lines reach the host.
class HeldPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl origin;

signals:
    void consoleLine(int level, const QString& message, int line, const QString& source);
    // A main-frame navigation to another origin, refused here.
    void leavingOrigin(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};

// Whether an address is one the view may load for itself.
bool isLocalAddress(const QUrl& url);
// Whether two addresses share scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

} // namespace vantorel::platform
