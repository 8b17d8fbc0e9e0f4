#pragma once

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

class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace vantorel::platform {

class HostBridgeObject;
class LoopbackOnlyInterceptor;
class HeldPage;

// Where a page view keeps its storage: in a data folder that outlives the
// view, or nowhere (off the record, gone with the view), or in a profile that
// several views share and none of them owns.
struct WebProfileChoice {
    QString storageName;  // empty: off the record
    QString dataFolder;   // persistent storage and cache, for a named profile
    QWebEngineProfile* shared = nullptr;

    static WebProfileChoice offTheRecord() { return {}; }
    static WebProfileChoice persistent(QString name, QString folder) { return {std::move(name), std::move(folder)}; }
    static WebProfileChoice sharedProfile(QWebEngineProfile* profile) { return {{}, {}, profile}; }
};

// The application's one persistent profile of that name, its storage and cache
// in `folder`, made on first use and kept until the application ends.
QWebEngineProfile* sharedWebProfile(const QString& name, const QString& folder);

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
class WebPageView : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QJsonValue>(QJsonArray)>;

    explicit WebPageView(const WebProfileChoice& profile, QWidget* parent = nullptr);
    ~WebPageView() override;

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

    QWebEngineView* view() const { return view_; }
    QWebEngineProfile* profile() const { return profile_; }

signals:
    void loadFinished(bool ok);
    // level: 0 info, 1 warning, 2 error (QWebEnginePage's levels).
    void consoleMessage(int level, const QString& message, int line, const QString& source);
    // A download of this view's page (not of other views on a shared profile).
    void downloadRequested(QWebEngineDownloadRequest* download);

private:
    void answer(const QString& name, const QString& argsJson, int id);

    QWebEngineProfile* profile_;
    LoopbackOnlyInterceptor* interceptor_;
    HeldPage* page_;
    QWebEngineView* view_;
    QWebChannel* channel_;
    HostBridgeObject* bridge_;
    QHash<QString, Handler> handlers_;
};

} // namespace vantorel::platform
