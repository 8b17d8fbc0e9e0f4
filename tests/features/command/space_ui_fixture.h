#pragma once

// The world of the space screens' tests: the devserver with the keys of its
// functions, loopback fakes of the embeddings, document parsing, spreadsheet,
// transcript and video-site services, the window's container with the
// backend client signed in (handed to every view under test), and a window
// that records snack bars.

#include "backend/auth/auth_client.h"
#include "common/services/backend_providers.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_document_parse.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/fakes/fake_spreadsheet_service.h"
#include "support/fakes/fake_transcript_service.h"
#include "support/fakes/fake_video_site.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vantorel::testing {

struct SpaceWorld {
    static constexpr const char* openAiKey = "sk-test-embeddings";
    static constexpr const char* upstageKey = "up-test-document-parse";
    const QString password = QStringLiteral("password-123");

    std::unique_ptr<BackendHarness> harness;
    std::unique_ptr<FakeOpenAiCompatible> openai;
    std::unique_ptr<FakeDocumentParse> parser;
    std::unique_ptr<FakeSpreadsheetService> sheets;
    std::unique_ptr<FakeTranscriptService> transcripts;
    std::unique_ptr<FakeVideoSite> videos;
    std::unique_ptr<SnackBarRecorder> window;
    // The window's container: the views, sessions and runs under test receive it.
    std::unique_ptr<AppContainer> container;

    void start()
    {
        HarnessOptions options;
        options.secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))},
                           {QStringLiteral("UPSTAGE_API_KEY"), Secret(QString::fromLatin1(upstageKey))}};
        harness = std::make_unique<BackendHarness>(options);
        openai = std::make_unique<FakeOpenAiCompatible>(FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        parser = std::make_unique<FakeDocumentParse>(upstageKey);
        sheets = std::make_unique<FakeSpreadsheetService>();
        transcripts = std::make_unique<FakeTranscriptService>();
        videos = std::make_unique<FakeVideoSite>();
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        qputenv("UPSTAGE_BASE_URL", parser->baseUrl().toUtf8());
        qputenv("SPREADSHEET_SERVICE_BASE_URL", sheets->baseUrl().toUtf8());
        qputenv("TRANSCRIPT_SERVICE_BASE_URL", transcripts->baseUrl().toUtf8());
        qputenv("VIDEO_SITE_BASE_URL", (videos->baseUrl() + "/").toUtf8());
        window = std::make_unique<SnackBarRecorder>();
        window->resize(shotWindowSize());
        window->show();
    }

    bool connect()
    {
        if (!connectApp(*harness))
            return false;
        container = std::make_unique<AppContainer>();
        return true;
    }

    // The three accounts every space test uses, and the video their links point at.
    TestUser ann, bob, cat;
    bool startWithAccounts()
    {
        start();
        if (!connect())
            return false;
        ann = user(QStringLiteral("ann@example.com"), QStringLiteral("ann"));
        bob = user(QStringLiteral("bob@example.com"), QStringLiteral("bob"));
        cat = user(QStringLiteral("cat@example.com"), QStringLiteral("cathy"));
        videos->addVideo(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("노래 영상"), QStringLiteral("채널 하나"));
        return true;
    }

    TestUser user(const QString& email, const QString& name)
    {
        const TestUser u = harness->createUser(email, password);
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3) on conflict (id) do update set user_name = excluded.user_name"),
                     {u.id, email, name});
        return u;
    }
    backend::BackendClient& client() { return common::backendClient(*container); }
    void signIn(const TestUser& u) { await(client().auth().signInWithPassword(u.email, Secret(password))); }

    QString one(const QString& sql, const devserver::PgParams& params = {})
    {
        const auto r = harness->sql(sql, params);
        return r.rows() ? r.text(0, 0) : QString();
    }
    QStringList column(const QString& sql, const devserver::PgParams& params = {})
    {
        const auto r = harness->sql(sql, params);
        QStringList out;
        for (int i = 0; i < r.rows(); ++i)
            out.append(r.text(i, 0));
        return out;
    }
    int count(const QString& sql, const devserver::PgParams& params = {}) { return one(sql, params).toInt(); }

    // A given time for ids stamped by the millisecond (storage ids): another
    // one at every call, all before the times the views stamp themselves.
    qint64 nextStamp() { return ++stamp; }
    qint64 stamp = 1'700'000'000'000;

    // A file on disk, as the file picker hands it over.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return files.filePath(name);
    }
    QTemporaryDir files;

    QString note(const TestUser& owner, const QString& title, const QString& contentJson)
    {
        return one(QStringLiteral("insert into public.notes (title, content, creator_id) values ($1, $2::jsonb, $3::uuid) returning id"),
                   {title, contentJson, owner.id});
    }
    QStringList snackBars() const
    {
        QStringList out;
        for (const auto& shown : window->shown)
            out.append(shown.message);
        return out;
    }
};

} // namespace vantorel::testing
