#pragma once

// What the automation tests set up alike: the scenario screen in a window of
// its own, users on the devserver and their templates, the app signed in,
// and the Python environment the screen's runs use.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/views/new_scenario_screen.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace vantorel::testing {

inline const QString userPassword = QStringLiteral("password-123");

// The scenario screen filling a window that records its snack bars.
struct ScenarioWindow {
    SnackBarRecorder window;
    automation::NewScenarioScreen* screen = nullptr;

    explicit ScenarioWindow(state::ProviderContainer& container, QSize size = {1280, 800})
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        screen = new automation::NewScenarioScreen(container, &window);
        column->addWidget(screen);
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& s : window.shown)
            out.append(s.message);
        return out;
    }
    QString lastMessage() const { return window.shown.isEmpty() ? QString() : window.shown.last().message; }
    bool said(const QString& text) const { return messages().contains(text); }
};

// A user signed up with the profile row the template and script lists join on.
inline TestUser signUpWithProfile(BackendHarness& harness, const QString& email)
{
    TestUser user = harness.createUser(email, userPassword);
    harness.sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                {user.id, user.email, user.email.section(QLatin1Char('@'), 0, 0)});
    return user;
}

// `n` empty public templates of `owner` named prefix1…prefixN, a minute
// apart, the first the newest.
inline void addPublicTemplates(BackendHarness& harness, int n, const QString& prefix, const TestUser& owner)
{
    harness.sql(QStringLiteral("insert into public.automation_templates (name, created_by, is_public, template_data, "
                               "created_at) select $2 || g, $1::uuid, true, '{\"nodes\": []}'::jsonb, "
                               "now() - g * interval '1 minute' from generate_series(1, %1) g")
                    .arg(n),
                {owner.id, prefix});
}

inline void signInApp(const TestUser& user)
{
    await(appClient().auth().signInWithPassword(user.email, Secret(userPassword)));
}

inline void switchAppUser(const TestUser& user)
{
    await(appClient().auth().signOut());
    signInApp(user);
}

// A test over the devserver with Ann and Bob signed up, with their profiles,
// and the app signed in as Ann.
class TwoUserTest : public QObject {
protected:
    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<AppContainer> container;

    // False when the app could not connect to the devserver.
    bool startWithTwoUsers()
    {
        harness = std::make_unique<BackendHarness>();
        ann = signUpWithProfile(*harness, QStringLiteral("ann@example.com"));
        bob = signUpWithProfile(*harness, QStringLiteral("bob@example.com"));
        if (!connectApp(*harness))
            return false;
        signInApp(ann);
        container = std::make_unique<AppContainer>();
        return true;
    }
    void stopApp()
    {
        container.reset();
        disconnectApp();
    }
    void signInAs(const TestUser& user) { switchAppUser(user); }
};

// The interpreter the screen's virtual environment is made from, that
// environment under `data`, and pip kept off any package index.
inline void usePythonEnvironment(const QTemporaryDir& data)
{
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("PIP_NO_INDEX", "1");
    qputenv("PIP_DISABLE_PIP_VERSION_CHECK", "1");
    automation::VirtualEnvironmentManager::instance().setBaseInterpreter(QStringLiteral(BASE_PYTHON));
}

} // namespace vantorel::testing
