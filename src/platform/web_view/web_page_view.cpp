#include "platform/web_view/web_page_view.h"

#include "core/log.h"
#include "platform/web_view/web_page_internals.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <memory>

namespace vantorel::platform {

namespace {

// Injected at document creation, after qwebchannel.js: window.hostBridge with
// promise-returning calls, announced by the "hostBridgeReady" event.
const char* const bridgeShim = R"JS(
(function () {
  if (window.hostBridge || typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var host = channel.objects.hostBridge;
    var pending = {};
    var next = 1;
    host.replied.connect(function (id, ok, json) {
      var p = pending[id];
      if (!p) return;
      delete pending[id];
      var value = JSON.parse(json)[0];
      if (ok) p.resolve(value); else p.reject(new Error(value));
    });
    window.hostBridge = {
      callHandler: function (name) {
        var args = Array.prototype.slice.call(arguments, 1);
        return new Promise(function (resolve, reject) {
          var id = next++;
          pending[id] = { resolve: resolve, reject: reject };
          host.call(String(name), JSON.stringify(args), id);
        });
      }
    };
    window.dispatchEvent(new Event('hostBridgeReady'));
  });
})();
)JS";

QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        vlog::warn("[WebPageView] qwebchannel.js missing: the page bridge is off");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString encodeOne(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Carries one runJavaScript answer to the awaiting coroutine.
class ScriptAnswer : public QObject {
    Q_OBJECT
signals:
    void answered(const QVariant& value);
};

} // namespace

QWebEngineProfile* sharedWebProfile(const QString& name, const QString& folder)
{
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    QPointer<QWebEngineProfile>& profile = profiles[name];
    if (!profile) {
        profile = new QWebEngineProfile(name, QCoreApplication::instance());
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/cache"));
    }
    return profile;
}

WebPageView::WebPageView(const WebProfileChoice& choice, QWidget* parent)
    : QWidget(parent)
{
    if (choice.shared) {
        profile_ = choice.shared;
    } else {
        profile_ = choice.storageName.isEmpty() ? new QWebEngineProfile(this)
                                                : new QWebEngineProfile(choice.storageName, this);
        if (!choice.storageName.isEmpty() && !choice.dataFolder.isEmpty()) {
            profile_->setPersistentStoragePath(choice.dataFolder);
            profile_->setCachePath(choice.dataFolder + QStringLiteral("/cache"));
        }
    }
    interceptor_ = new LoopbackOnlyInterceptor(this);
    connect(profile_, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
        if (download->page() == page_)
            emit downloadRequested(download);
    });

    page_ = new HeldPage(profile_, this);
    page_->setUrlRequestInterceptor(interceptor_);
    connect(page_, &HeldPage::consoleLine, this, &WebPageView::consoleMessage);
    connect(page_, &QWebEnginePage::loadFinished, this, &WebPageView::loadFinished);
    connect(page_, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) { openOutside(request.requestedUrl()); });

    bridge_ = new HostBridgeObject(this);
    connect(bridge_, &HostBridgeObject::called, this, &WebPageView::answer);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("hostBridge"), bridge_);
    page_->setWebChannel(channel_);

    QWebEngineScript shim;
    shim.setName(QStringLiteral("hostBridge"));
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(channelScript() + QString::fromUtf8(bridgeShim));
    page_->scripts().insert(shim);

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

WebPageView::~WebPageView()
{
    // The page goes before its profile.
    view_->setPage(nullptr);
    delete page_;
    page_ = nullptr;
}

void WebPageView::load(const QUrl& url)
{
    page_->origin = url;
    page_->load(url);
}

QUrl WebPageView::url() const { return page_->url(); }

void WebPageView::addHandler(const QString& name, Handler handler) { handlers_.insert(name, std::move(handler)); }

void WebPageView::answer(const QString& name, const QString& argsJson, int id)
{
    const auto handler = handlers_.value(name);
    QPointer<HostBridgeObject> bridge = bridge_;
    if (!handler) {
        emit bridge_->replied(id, false, encodeOne(QStringLiteral("no handler named %1").arg(name)));
        return;
    }
    const QJsonArray args = QJsonDocument::fromJson(argsJson.toUtf8()).array();
    // Runs on its own; the answer goes back only while the view lives.
    [](Handler handler, QJsonArray args, QPointer<HostBridgeObject> bridge, int id) -> QCoro::Task<> {
        bool ok = true;
        QJsonValue value;
        try {
            value = co_await handler(std::move(args));
        } catch (const std::exception& e) {
            ok = false;
            value = QString::fromUtf8(e.what());
        }
        if (bridge)
            emit bridge->replied(id, ok, encodeOne(value));
    }(handler, args, bridge, id);
}

QCoro::Task<QJsonValue> WebPageView::runJavaScript(QString script, std::chrono::milliseconds timeout)
{
    auto carrier = std::make_shared<ScriptAnswer>();
    QPointer<ScriptAnswer> target = carrier.get();
    page_->runJavaScript(script, QWebEngineScript::MainWorld, [target](const QVariant& value) {
        if (target)
            emit target->answered(value);
    });
    const auto value = co_await qCoro(carrier.get(), &ScriptAnswer::answered, timeout);
    if (!value)
        co_return QJsonValue();
    co_return QJsonValue::fromVariant(*value);
}

void WebPageView::clearCacheAndStorage()
{
    profile_->clearHttpCache();
    profile_->cookieStore()->deleteAllCookies();
    page_->runJavaScript(QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"),
                         QWebEngineScript::MainWorld);
}

int WebPageView::blockedRequestCount() const { return interceptor_->blocked().size(); }

QList<QUrl> WebPageView::blockedRequests() const { return interceptor_->blocked(); }

} // namespace vantorel::platform

#include "web_page_view.moc"
