#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

namespace vantorel::platform {

// Where a page view keeps its storage: in a data folder that outlives the
// view, or nowhere (off the record, gone with the view), or in the
// application's one profile of that name, which every view asking for it
// shares and none of them owns.
struct WebProfileChoice {
    QString storageName;  // empty: off the record
    QString dataFolder;   // persistent storage and cache, for a named profile
    bool shared = false;  // the application-wide profile named storageName

    static WebProfileChoice offTheRecord() { return {}; }
    static WebProfileChoice persistent(QString name, QString folder) { return {std::move(name), std::move(folder)}; }
    static WebProfileChoice sharedProfile(QString name, QString folder)
    {
        return {std::move(name), std::move(folder), true};
    }
};

// What the engine reports to the view that holds it.
struct WebPageEngineHooks {
    std::function<void(bool ok)> loadFinished;
    std::function<void(int level, const QString& message, int line, const QString& source)> consoleMessage;
    // A call of the page's hostBridge; the answer goes back through WebPageEngine::reply.
    std::function<void(const QString& name, const QString& argsJson, int id)> called;
    // A download of this page, already cancelled in the engine.
    std::function<void(const QUrl& url, const QString& suggestedFileName)> downloadRequested;
    // A link to another origin, or a new window: the host decides what opens it.
    std::function<void(const QUrl& url)> leavingOrigin;
};

// One embedded page as the web engine module builds it. It lives in the module
// (loaded on the first view) so that nothing of the engine is loaded before.
class WebPageEngine {
public:
    virtual ~WebPageEngine() = default;

    // The view's widget, a child of the parent given to the factory.
    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual void reply(int id, bool ok, const QString& valueJson) = 0;
    // `done` runs on the event loop with the script's value; maybe never, if the page goes first.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    virtual void clearCacheAndStorage() = 0;
    virtual QList<QUrl> blockedRequests() const = 0;
    virtual void setPlaybackRequiresUserGesture(bool required) = 0;
    virtual void download(const QUrl& url) = 0;
};

// The module's one exported function, by this name.
using WebPageEngineFactory = WebPageEngine* (*)(const WebProfileChoice& profile, WebPageEngineHooks hooks,
                                                 QWidget* parent);
inline constexpr const char* webPageEngineFactoryName = "vantorelCreateWebPageEngine";

} // namespace vantorel::platform
