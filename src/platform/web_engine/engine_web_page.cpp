/*
 * Runs one Qt WebEngine page for the host and turns its signals into calls of the host's hooks. A
 * call from a page script travels through the injected shim, the web channel and HostBridgeObject
 * to the `called` hook; reply() sends the answer back over the same channel under the same id. A
 * profile is either owned by one page and deleted with it, or shared by name and deleted as the
 * application ends.
 */
#include "platform/web_engine/engine_web_page.h"

#include "platform/web_engine/web_page_internals.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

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

// Gives the channel's client library from Qt's resources, or an empty string after a warning. In
// that case the shim finds no QWebChannel and returns at once, so the page still loads but has no
// window.hostBridge.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[WebPageView] qwebchannel.js missing: the page bridge is off");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void keepIn(QWebEngineProfile* profile, const QString& folder)
{
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
}

QHash<QString, QPointer<QWebEngineProfile>>& sharedProfiles()
{
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    return profiles;
}

// Runs as the application ends, before the engine's own teardown (Qt runs these
// in the reverse order of their registration, and the engine registers its own
// when the first profile is made): a profile deleted after the engine is gone
// crashes the program on its way out.
void deleteSharedProfiles()
{
    for (const QPointer<QWebEngineProfile>& profile : std::as_const(sharedProfiles()))
        delete profile.data();
    sharedProfiles().clear();
}

// The application's one persistent profile of that name, made on first use and
// kept until the application ends.
QWebEngineProfile* sharedProfile(const QString& name, const QString& folder)
{
    QPointer<QWebEngineProfile>& profile = sharedProfiles()[name];
    if (!profile) {
        // The lookup above has already added a null entry for a new name, so the size is 1, not 0,
        // when the first profile is made. A second name finds 2 and does not register the routine
        // again.
        const bool first = sharedProfiles().size() == 1;
        profile = new QWebEngineProfile(name, QCoreApplication::instance());
        keepIn(profile, folder);
        if (first)
            qAddPostRoutine(deleteSharedProfiles);
    }
    return profile;
}

// A shared choice is tested first. Otherwise an empty name gives an off-the-record profile,
// whatever the folder, and a name gives one on disk, in dataFolder if that is set. These last two
// have no parent, so the caller must delete them.
QWebEngineProfile* profileFor(const WebProfileChoice& choice)
{
    if (choice.shared)
        return sharedProfile(choice.storageName, choice.dataFolder);
    if (choice.storageName.isEmpty())
        return new QWebEngineProfile();
    auto* profile = new QWebEngineProfile(choice.storageName);
    if (!choice.dataFolder.isEmpty())
        keepIn(profile, choice.dataFolder);
    return profile;
}

} // namespace

// The connections below use view_ as their context, so deleting the view cuts them. This matters
// for a shared profile, which outlives the page and goes on sending signals.
EngineWebPage::EngineWebPage(const WebProfileChoice& choice, WebPageEngineHooks hooks, QWidget* parent)
    : hooks_(std::move(hooks)), profile_(profileFor(choice)), ownsProfile_(!choice.shared)
{
    view_ = new QWebEngineView(parent);
    interceptor_ = new LoopbackOnlyInterceptor(view_);
    page_ = new HeldPage(profile_, view_);
    page_->setUrlRequestInterceptor(interceptor_);
    QObject::connect(profile_, &QWebEngineProfile::downloadRequested, view_,
                     [this](QWebEngineDownloadRequest* download) {
                         // The signal belongs to the profile, so with a shared profile it also
                         // arrives for downloads of other views' pages.
                         if (download->page() != page_)
                             return;
                         // The host writes the file itself, where the user says.
                         const QUrl url = download->url();
                         const QString name = download->suggestedFileName();
                         download->cancel();
                         if (hooks_.downloadRequested)
                             hooks_.downloadRequested(url, name);
                     });
    QObject::connect(page_, &HeldPage::consoleLine, view_,
                     [this](int level, const QString& message, int line, const QString& source) {
                         if (hooks_.consoleMessage)
                             hooks_.consoleMessage(level, message, line, source);
                     });
    QObject::connect(page_, &HeldPage::leavingOrigin, view_, [this](const QUrl& url) {
        if (hooks_.leavingOrigin)
            hooks_.leavingOrigin(url);
    });
    // The request is not given a page to open in, so no window appears; the host gets the address
    // through the same hook as a link to another origin.
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, view_, [this](QWebEngineNewWindowRequest& request) {
        if (hooks_.leavingOrigin)
            hooks_.leavingOrigin(request.requestedUrl());
    });
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) {
        if (hooks_.loadFinished)
            hooks_.loadFinished(ok);
    });

    bridge_ = new HostBridgeObject(view_);
    QObject::connect(bridge_, &HostBridgeObject::called, view_,
                     [this](const QString& name, const QString& argsJson, int id) {
                         if (hooks_.called)
                             hooks_.called(name, argsJson, id);
                     });
    channel_ = new QWebChannel(view_);
    // The shim looks the object up as channel.objects.hostBridge, so this name and the script must
    // change together.
    channel_->registerObject(QStringLiteral("hostBridge"), bridge_);
    page_->setWebChannel(channel_);

    QWebEngineScript shim;
    shim.setName(QStringLiteral("hostBridge"));
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    // The library comes first because the shim tests for QWebChannel as soon as it runs.
    shim.setSourceCode(channelScript() + QString::fromUtf8(bridgeShim));
    page_->scripts().insert(shim);

    view_->setPage(page_);
}

EngineWebPage::~EngineWebPage()
{
    // The page goes before its profile, and no report reaches the host after this.
    hooks_ = {};
    view_->setPage(nullptr);
    delete page_;
    delete view_;
    if (ownsProfile_)
        delete profile_;
}

QWidget* EngineWebPage::widget() const { return view_; }

void EngineWebPage::load(const QUrl& url)
{
    // Set before loading: HeldPage::acceptNavigationRequest() compares main-frame navigations with
    // this origin, and with the old value it would refuse a move to a new one.
    page_->origin = url;
    page_->load(url);
}

QUrl EngineWebPage::url() const { return page_->url(); }

// The shim finds the waiting promise by id and ignores an id it does not know. It takes element 0
// of the parsed text, so valueJson must be an array holding the one value, such as [42].
void EngineWebPage::reply(int id, bool ok, const QString& valueJson) { emit bridge_->replied(id, ok, valueJson); }

void EngineWebPage::runJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    page_->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
}

// The cache and cookies belong to the profile, so on a shared profile they are emptied for the
// other views too. The script reaches just the storage of the page now shown; its try block covers
// pages where touching storage throws.
void EngineWebPage::clearCacheAndStorage()
{
    profile_->clearHttpCache();
    profile_->cookieStore()->deleteAllCookies();
    page_->runJavaScript(QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"),
                         QWebEngineScript::MainWorld);
}

QList<QUrl> EngineWebPage::blockedRequests() const { return interceptor_->blocked(); }

void EngineWebPage::setPlaybackRequiresUserGesture(bool required)
{
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, required);
}

void EngineWebPage::download(const QUrl& url) { page_->download(url); }

} // namespace vantorel::platform
