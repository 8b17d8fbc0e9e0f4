#pragma once

#include "platform/web_view/web_page_engine.h"

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace vantorel::platform {

class HeldPage;
class HostBridgeObject;
class LoopbackOnlyInterceptor;

// A Qt WebEngine page held to its origin, its requests kept on this machine,
// and reached by the page through the channel object "hostBridge".
class EngineWebPage : public WebPageEngine {
public:
    EngineWebPage(const WebProfileChoice& choice, WebPageEngineHooks hooks, QWidget* parent);
    ~EngineWebPage() override;

    QWidget* widget() const override;
    void load(const QUrl& url) override;
    QUrl url() const override;
    void reply(int id, bool ok, const QString& valueJson) override;
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override;
    void clearCacheAndStorage() override;
    QList<QUrl> blockedRequests() const override;
    void setPlaybackRequiresUserGesture(bool required) override;
    void download(const QUrl& url) override;

private:
    WebPageEngineHooks hooks_;
    QWebEngineProfile* profile_;
    bool ownsProfile_;
    LoopbackOnlyInterceptor* interceptor_;
    HeldPage* page_;
    QWebEngineView* view_;
    QWebChannel* channel_;
    HostBridgeObject* bridge_;
};

} // namespace vantorel::platform
