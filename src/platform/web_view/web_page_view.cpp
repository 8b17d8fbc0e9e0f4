/*
 * Shows a web page as a widget and connects it to the host, with the engine itself behind the
 * WebPageEngine interface. The constructor asks for the engine module; if that has no factory,
 * engine_ stays null and a label takes the page's place, so the public methods test engine_ before
 * using it. Engine reports arrive through hooks and leave as Qt signals, except bridge calls,
 * which answer() runs as coroutines, and outside links, which go to the system opener.
 */
#include "platform/web_view/web_page_view.h"

#include "core/log.h"
#include "platform/url_launcher/url_opener.h"
#include "platform/web_view/web_engine_module.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::platform {

namespace {

// The array lets any value, even a bare text or null, travel as a JSON document: the text hi
// becomes ["hi"], and the page's shim takes element 0.
QString encodeOne(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Hands an outside http(s) address to the link launcher; drops any other.
void openOutside(const QUrl& url)
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // open() may throw, and this runs inside a Qt signal handler of the engine, which an exception
    // must not leave.
    try {
        systemUrlOpener().open(url);
    } catch (const std::exception& e) {
        vlog::warn("[WebPageView] opening a link failed: ", e.what());
    }
}

// Carries one runJavaScript answer to the awaiting coroutine.
class ScriptAnswer : public QObject {
    Q_OBJECT
signals:
    void answered(const QVariant& value);
};

} // namespace

WebPageView::WebPageView(const WebProfileChoice& profile, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const WebEngineModule& module = webEngineModule();
    if (!module.create) {
        showUnavailable(module.error);
        return;
    }
    WebPageEngineHooks hooks;
    hooks.loadFinished = [this](bool ok) { emit loadFinished(ok); };
    hooks.consoleMessage = [this](int level, const QString& message, int line, const QString& source) {
        emit consoleMessage(level, message, line, source);
    };
    hooks.called = [this](const QString& name, const QString& argsJson, int id) { answer(name, argsJson, id); };
    hooks.downloadRequested = [this](const QUrl& url, const QString& name) { emit downloadRequested(url, name); };
    hooks.leavingOrigin = openOutside;
    engine_.reset(module.create(profile, std::move(hooks), this));
    layout->addWidget(engine_->widget());
}

// As a member, engine_ is destroyed before the QWidget base deletes its children. The engine
// deletes its own widget, which thereby leaves the child list and is not deleted twice.
WebPageView::~WebPageView() = default;

void WebPageView::showUnavailable(const QString& reason)
{
    auto* message = new QLabel(QStringLiteral("웹 화면을 열 수 없습니다: 웹 엔진을 불러오지 못했습니다.\n%1").arg(reason), this);
    message->setObjectName(QStringLiteral("webPageUnavailable"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout()->addWidget(message);
}

void WebPageView::load(const QUrl& url)
{
    if (engine_) {
        engine_->load(url);
        return;
    }
    // No page will come: the caller hears so as it would from the engine.
    QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
}

QUrl WebPageView::url() const { return engine_ ? engine_->url() : QUrl(); }

void WebPageView::addHandler(const QString& name, Handler handler) { handlers_.insert(name, std::move(handler)); }

void WebPageView::answer(const QString& name, const QString& argsJson, int id)
{
    const auto handler = handlers_.value(name);
    if (!handler) {
        engine_->reply(id, false, encodeOne(QStringLiteral("no handler named %1").arg(name)));
        return;
    }
    const QJsonArray args = QJsonDocument::fromJson(argsJson.toUtf8()).array();
    // Runs on its own; the answer goes back only while the view lives.
    [](Handler handler, QJsonArray args, QPointer<WebPageView> self, int id) -> QCoro::Task<> {
        // What the coroutine needs comes in as parameters, which are copied into its frame.
        // Captures would be lost with the temporary lambda once the handler first suspends.
        bool ok = true;
        QJsonValue value;
        try {
            value = co_await handler(std::move(args));
        } catch (const std::exception& e) {
            ok = false;
            value = QString::fromUtf8(e.what());
        }
        // The handler may have suspended for long, and the view may be gone by now.
        if (self && self->engine_)
            self->engine_->reply(id, ok, encodeOne(value));
    }(handler, args, QPointer<WebPageView>(this), id);
}

QCoro::Task<QJsonValue> WebPageView::runJavaScript(QString script, std::chrono::milliseconds timeout)
{
    if (!engine_)
        co_return QJsonValue();
    auto carrier = std::make_shared<ScriptAnswer>();
    // The carrier dies with this coroutine, for instance after a timeout. The callback therefore
    // holds a QPointer, which turns null, and a late answer is dropped.
    QPointer<ScriptAnswer> target = carrier.get();
    engine_->runJavaScript(script, [target](const QVariant& value) {
        if (target)
            emit target->answered(value);
    });
    // Listening starts only here, after the script was sent. No answer is missed, because the
    // engine runs the callback from the event loop and not inside runJavaScript(). An empty result
    // means the timeout passed first.
    const auto value = co_await qCoro(carrier.get(), &ScriptAnswer::answered, timeout);
    if (!value)
        co_return QJsonValue();
    co_return QJsonValue::fromVariant(*value);
}

void WebPageView::clearCacheAndStorage()
{
    if (engine_)
        engine_->clearCacheAndStorage();
}

int WebPageView::blockedRequestCount() const { return int(blockedRequests().size()); }

QList<QUrl> WebPageView::blockedRequests() const { return engine_ ? engine_->blockedRequests() : QList<QUrl>(); }

void WebPageView::setPlaybackRequiresUserGesture(bool required)
{
    if (engine_)
        engine_->setPlaybackRequiresUserGesture(required);
}

void WebPageView::download(const QUrl& url)
{
    if (engine_)
        engine_->download(url);
}

} // namespace vantorel::platform

#include "web_page_view.moc"
