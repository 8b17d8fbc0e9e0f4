#pragma once

#include "platform/web_view/web_page_engine.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace vantorel::platform {

// An embedded web page and its bridge to the host.
//
// The page reaches the host through `window.hostBridge.callHandler(name, ...args)`,
// which returns a Promise; the window event "hostBridgeReady" announces the bridge.
// A handler gets the arguments as a JSON array and answers a JSON value; one that
// throws rejects the page's promise with its message.
//
// The view stays on the page's origin: a link to another http(s) origin goes to the
// system's link launcher, others are dropped. Requests to any host but 127.0.0.1
// and localhost are blocked and counted.
//
// The web engine itself lives in a module loaded when the first view is made.
// Where it cannot be loaded the view says so in place of the page, and loading
// finishes unsuccessfully.
class WebPageView : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QJsonValue>(QJsonArray)>;

    explicit WebPageView(const WebProfileChoice& profile, QWidget* parent = nullptr);
    ~WebPageView() override;

    // Whether the web engine is there (false: the view shows why not).
    bool hasEngine() const { return engine_ != nullptr; }

    // Loads an address; its origin becomes the one the view stays on.
    void load(const QUrl& url);
    QUrl url() const;

    // Replaces any handler of that name.
    void addHandler(const QString& name, Handler handler);

    // Runs a script in the page and gives its value as JSON (null for undefined,
    // a failed script, or no answer within the timeout). It does not await a
    // promise the script returns: host scripts answer synchronously.
    QCoro::Task<QJsonValue> runJavaScript(QString script,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Empties the HTTP cache, the cookies and the page's local and session storage.
    void clearCacheAndStorage();

    // Requests blocked for leaving this machine, oldest first.
    int blockedRequestCount() const;
    QList<QUrl> blockedRequests() const;

    // Whether audio and video wait for the user's gesture before playing (they do by default).
    void setPlaybackRequiresUserGesture(bool required);
    // Starts a download of an address as a link of the page would.
    void download(const QUrl& url);

signals:
    void loadFinished(bool ok);
    // level: 0 info, 1 warning, 2 error.
    void consoleMessage(int level, const QString& message, int line, const QString& source);
    // A download of this view's page (not of other views on a shared profile). The
    // engine writes nothing: the receiver fetches the address itself.
    void downloadRequested(const QUrl& url, const QString& suggestedFileName);

private:
    void answer(const QString& name, const QString& argsJson, int id);
    void showUnavailable(const QString& reason);

    std::unique_ptr<WebPageEngine> engine_;
    QHash<QString, Handler> handlers_;
};

} // namespace vantorel::platform
