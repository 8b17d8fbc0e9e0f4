// The application's side of tests/scripts/local_run_test.sh: the program's own
// pieces (secure storage as the program opens it, the backend connection, the
// authentication, notes and profile repositories) against the devserver of
// scripts/run. One step per start, as one start of the program:
//   signup <email> <password> <avatar file>   sign up, follow the mailed link, sign in, make the
//                                              profile, upload the avatar
//   note <title> [--hang]                     with the saved session: write a note; with --hang
//                                              stay running after "SAVED" (to be killed)
//   report                                    with the saved session: one JSON line of what is there
// The project comes from SUPABASE_URL and SUPABASE_ANON_KEY, the outbox key from
// DEVSERVER_SERVICE_KEY. Failures end with exit code 1 and one line on stderr.

#include "app/backend_instance.h"
#include "app/environment.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/storage/storage_client.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/repositories/note_repository.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/views/user_profile_screen.h"
#include "platform/secure_storage/secure_storage_factory.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>

using namespace vantorel;

namespace {

// An unset variable comes back as a null string and not as an error, so a missing setting shows up
// only where its value is used.
QString env(const char* name) { return qEnvironmentVariable(name); }

// The flush matters when stdout is a pipe or a file: there it is buffered, and a process killed
// while it hangs in writeNote would take an unflushed "SAVED" with it.
void print(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject avatarColumns(const QString& url)
{
    return QJsonObject{{QStringLiteral("has_avatar"), true}, {QStringLiteral("avatar_url"), url}};
}

QUrl outboxUrl(const QString& email)
{
    QUrl outbox(env("SUPABASE_URL") + QStringLiteral("/auth/v1/_dev/outbox"));
    outbox.setQuery(QUrlQuery{{QStringLiteral("email"), email}});
    return outbox;
}

// Needs a signed-in user, since currentUser() is dereferenced unchecked; report calls signedInId
// first, which throws when there is none. An empty avatar gives avatar_bytes 0 and the SHA-1 of
// zero bytes, not an empty string, so the byte count tells whether an image was read.
QJsonObject reportOf(const QString& id, const QJsonArray& titles, const QByteArray& avatar)
{
    return QJsonObject{{QStringLiteral("user_id"), id},
                       {QStringLiteral("email"), app::backendClient().auth().currentUser()->email.value_or(QString())},
                       {QStringLiteral("notes"), titles},
                       {QStringLiteral("avatar_sha1"), QString::fromLatin1(QCryptographicHash::hash(avatar, QCryptographicHash::Sha1).toHex())},
                       {QStringLiteral("avatar_bytes"), avatar.size()}};
}

// The title doubles as the body: "a" becomes the content [{"insert":"a\n"}]. The id is not set
// here; writeNote takes it from what insertNote returns.
notes::NoteModel noteOf(const QString& title, const QString& creatorId)
{
    notes::NoteModel note;
    note.title = title;
    note.creatorId = creatorId;
    note.content = QJsonArray{QJsonObject{{QStringLiteral("insert"), title + QLatin1Char('\n')}}};
    note.createdAt = QDateTime::currentDateTimeUtc();
    return note;
}

// Redirects are handed back instead of followed, because confirmByMail has to read the Location
// header itself. A failed request is returned like any other, so callers judge it by status or
// body, and they release the reply with deleteLater. The request is taken by value to live in the
// coroutine frame; the manager is a reference and must outlive the await.
QCoro::Task<QNetworkReply*> get(QNetworkAccessManager& network, QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    co_await qCoro(reply).waitForFinished();
    co_return reply;
}

// The order is fixed: the storage is handed to the backend connection, and backendClient() is used
// only once that exists. initialize() is awaited last, so that signedInId can find a restored
// session in the steps that do not sign in.
QCoro::Task<> connect()
{
    std::unique_ptr<platform::SecureStorage> storage = co_await platform::openSecureStorage();
    app::connectBackend(QUrl(env("SUPABASE_URL")), Secret(env("SUPABASE_ANON_KEY")), std::shared_ptr<platform::SecureStorage>(std::move(storage)));
    co_await app::backendClient().auth().initialize();
}

QString signedInId()
{
    const std::optional<backend::User> user = app::backendClient().auth().currentUser();
    if (!user)
        throw Error(QStringLiteral("no saved session was restored"));
    return user->id;
}

// The newest sign-up mail's link, followed as a browser would: to the
// release site's confirmation page, which must answer.
QCoro::Task<> confirmByMail(QNetworkAccessManager& network, QString email)
{
    QNetworkRequest request(outboxUrl(email));
    request.setRawHeader("apikey", env("DEVSERVER_SERVICE_KEY").toUtf8());
    request.setRawHeader("Authorization", "Bearer " + env("DEVSERVER_SERVICE_KEY").toUtf8());
    QNetworkReply* listed = co_await get(network, request);
    const QJsonArray mails = QJsonDocument::fromJson(listed->readAll()).array();
    listed->deleteLater();
    // A body that is not a JSON array also parses to an empty one, so a refused or failed outbox
    // request ends here too.
    if (mails.isEmpty())
        throw Error(QStringLiteral("no confirmation mail"));
    const QString link = mails.last()[QStringLiteral("link")].toString();

    QNetworkReply* verified = co_await get(network, QNetworkRequest(QUrl(link)));
    // Resolving against the requested address lets Location be relative. Without that header the
    // result is the link itself, which then has to pass the same prefix check.
    const QUrl landing = verified->url().resolved(QUrl(QString::fromUtf8(verified->rawHeader("Location"))));
    verified->deleteLater();
    if (!landing.toString().startsWith(env("RELEASE_SITE_BASE_URL") + QStringLiteral("/email-confirmation")))
        throw Error(QStringLiteral("the link did not lead to the confirmation page: ") + landing.toString(QUrl::RemoveQuery));
    QNetworkReply* page = co_await get(network, QNetworkRequest(landing));
    const int status = page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString html = QString::fromUtf8(page->readAll());
    page->deleteLater();
    // Without any HTTP answer the status is 0. A message saying "answered 200" means that the page
    // came but lacked the expected sentence.
    if (status != 200 || !html.contains(QStringLiteral("이메일 주소가 확인되었습니다")))
        throw Error(QStringLiteral("the confirmation page answered %1").arg(status));
}

// Each step builds on the one before: the mailed link is followed before signing in, the sign-in
// supplies the id, and the profile is created under that id before its avatar columns are updated.
QCoro::Task<> signUp(QString email, QString password, QString avatarFile)
{
    QNetworkAccessManager network;
    authentication::AuthenticationRepository accounts(app::backendClient(), app::releaseSiteBaseUrl());
    co_await accounts.emailSignUp(email, Secret(password), QJsonObject{});
    co_await confirmByMail(network, email);
    co_await accounts.signIn(email, Secret(password));
    const QString id = signedInId();

    users::UserRepository profiles(app::backendClient());
    users::UserProfileModel profile;
    profile.id = id;
    profile.email = email;
    // The part before the first "@" becomes the user name: "ab@c" gives "ab".
    profile.userName = email.section(QLatin1Char('@'), 0, 0);
    co_await profiles.createUserRepo(profile);

    QFile file(avatarFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read ") + avatarFile);
    const backend::BucketApi bucket = app::backendClient().storage().from(QStringLiteral("avatars"));
    const QString object = users::UserProfileScreen::avatarObjectName(id);
    backend::UploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.upsert = true;
    co_await bucket.upload(object, file.readAll(), options);
    // Written after the upload has been awaited, so the profile does not point to an image that is
    // still on its way.
    co_await profiles.updateUser(avatarColumns(bucket.getPublicUrl(object)), id);
    print("SAVED");
}

QCoro::Task<> writeNote(QString title, bool hang)
{
    notes::NoteRepository repository(app::backendClient());
    const notes::NoteModel note = noteOf(title, signedInId());
    const std::optional<QString> id = co_await repository.insertNote(note);
    if (!id)
        throw Error(QStringLiteral("the note got no id"));
    print("SAVED");
    // With hang set this never ends; each sleep yields to the event loop, so the process stays
    // alive with its session open until it is killed. Otherwise the loop is skipped and the step
    // returns normally.
    while (hang)
        co_await QCoro::sleepFor(std::chrono::seconds(60));
}

QCoro::Task<> report()
{
    QNetworkAccessManager network;
    const QString id = signedInId();
    notes::NoteRepository repository(app::backendClient());
    QJsonArray titles;
    for (const notes::NoteModel& note : co_await repository.fetchMyNotes(id))
        titles.append(note.title);
    users::UserRepository profiles(app::backendClient());
    const std::optional<QJsonObject> profile = co_await profiles.findProfile(id);
    // A missing profile and a null avatar_url both become an empty string, which skips the
    // download.
    const QString avatarUrl = profile ? profile->value(QStringLiteral("avatar_url")).toString() : QString();
    QByteArray avatar;
    if (!avatarUrl.isEmpty()) {
        // Fetched with no key or session header, so the image has to be readable through its
        // public address alone.
        QNetworkReply* reply = co_await get(network, QNetworkRequest(QUrl(avatarUrl)));
        // Any other status leaves the avatar empty, and the report then shows 0 bytes instead of
        // failing.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            avatar = reply->readAll();
        reply->deleteLater();
    }
    const QJsonObject out = reportOf(id, titles, avatar);
    print(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// Turns the outcome into the exit code: an exception from connecting or from the step becomes one
// stderr line and 1. Connecting comes first, so even a wrong step name needs a reachable
// configuration to get as far as the usage message.
QCoro::Task<int> run(QStringList args)
{
    try {
        co_await connect();
        const QString step = args.value(0);
        // The size counts the step name, so signup takes exactly three values after it. value()
        // gives an empty string for a missing entry, which makes both an absent step and an absent
        // --hang harmless to look up.
        if (step == QLatin1String("signup") && args.size() == 4)
            co_await signUp(args[1], args[2], args[3]);
        else if (step == QLatin1String("note") && args.size() >= 2)
            co_await writeNote(args[1], args.value(2) == QLatin1String("--hang"));
        else if (step == QLatin1String("report"))
            co_await report();
        else
            throw Error(QStringLiteral("usage: local_run_client signup|note|report ..."));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "local_run_client: %s\n", e.what());
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    // Stays 1 unless run finishes, so an event loop that ends early is not reported as success.
    int status = 1;
    // Started from inside the event loop, because quit() has no effect before exec() runs; a step
    // failing at once would otherwise leave the process waiting forever.
    QTimer::singleShot(0, [&] {
        // The inner lambda captures nothing and gets its data as parameters, which are copied into
        // the coroutine frame. Captures would live in the temporary lambda object, gone by the
        // time the coroutine resumes. The status pointer stays valid because main waits in exec().
        [](QStringList args, int* status) -> QCoro::Task<> {
            *status = co_await run(std::move(args));
            app::disconnectBackend();
            QCoreApplication::quit();
        }(QApplication::arguments().mid(1), &status);
    });
    app.exec();
    return status;
}
