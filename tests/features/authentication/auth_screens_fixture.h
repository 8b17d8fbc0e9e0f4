#pragma once

// The main window's root view over an in-process devserver, as the
// authentication pages meet it: the backend client, the sign-in listener,
// the router with its own preferences file, and the window's snack bar.

#include "app/auth_state_listener.h"
#include "app/tessaline.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/environment.h"
#include "common/widgets/snack_bar.h"
#include "core/state/provider_container.h"
#include "devserver/auth/auth_service.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace vantorel::testing {

class AuthWindow {
public:
    // `projectUrl` empty: the harness's server.
    explicit AuthWindow(BackendHarness& harness, QString projectUrl = {})
    {
        testing::connectClient(QUrl(projectUrl.isEmpty() ? harness.baseUrl() : projectUrl), harness.anonKey(),
                            std::make_shared<FakeSecureStorage>());
        waitFor([] { return testing::appClient().auth().isInitialized(); });
        provideApp(container);
        preferences = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("preferences.ini")));
        container.setState(router::routerPreferencesProvider, preferences);
        listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        root = std::make_unique<app::Tessaline>(container);
        root->resize(1000, 700);
        root->show();
    }
    ~AuthWindow()
    {
        root.reset();
        listener = {};
        testing::disconnectApp();
    }

    QString path() const { return root->router().path(); }
    QWidget* page() const { return root->router().currentPage(); }
    QString snack() const { return root->snackBar().isVisible() ? root->snackBar().message() : QString(); }
    bool at(const QString& path) const { return this->path() == path; }

    QTemporaryDir dir;
    std::shared_ptr<platform::Preferences> preferences;
    state::ProviderContainer container;
    state::StreamSubscription listener;
    std::unique_ptr<app::Tessaline> root;
};

// The Location of a mail's link (the link itself is not followed further):
// following it is what confirms an address or starts a recovery.
inline QUrl followMailLink(const Secret& link)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(link.reveal())};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    waitFor([reply] { return reply->isFinished(); });
    const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
    delete reply;
    return location;
}

} // namespace vantorel::testing
