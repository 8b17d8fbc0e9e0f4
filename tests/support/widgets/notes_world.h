#pragma once

// The world of the notes screen's tests: a fresh devserver with Ann (signed
// in) and Bob, a window container holding the connected client, and the
// screen's preferences in a private file (header only: the binaries that use
// it link the application).

#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"

#include <QTemporaryDir>
#include <memory>

namespace vantorel::testing {

struct NotesWorld {
    inline static const QString password = QStringLiteral("password-123");

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<AppContainer> container;
    QTemporaryDir dir;
    std::shared_ptr<platform::Preferences> prefs;

    // For initTestCase: false when the client could not reach the devserver.
    bool start(HarnessOptions options = {})
    {
        harness = std::make_unique<BackendHarness>(options);
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        if (!connectApp(*harness))
            return false;
        container = std::make_unique<AppContainer>();
        prefs = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        container->setState(notes::notePreferencesProvider, prefs);
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
        return true;
    }

    // For cleanupTestCase.
    void stop()
    {
        container.reset();
        testing::disconnectApp();
    }

    // For init: the tables emptied (cascading), no stored object, no preference.
    void clear(const QString& tables)
    {
        harness->sql(QStringLiteral("truncate %1 cascade").arg(tables));
        harness->sql(QStringLiteral("delete from storage.objects"));
        for (const QString& key : prefs->keys())
            prefs->remove(key);
    }
};

} // namespace vantorel::testing
