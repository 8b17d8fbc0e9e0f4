/*
 * Reads and writes accounts, follows and avatars through the shared backend client. Each profile
 * read begins with the columns everyone may see; findProfile() then adds the owner's private
 * columns when the id is that of the current session. Writes travel the other way, split by column
 * name between the users and user_secrets tables. Follow calls take the follower from the session
 * and turn failures into a log line, while profile writes, account removal and uploads let the
 * caller see the exception.
 */
#include "features/users/repositories/user_repository.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "backend/rest/query_builder.h"
#include "backend/storage/storage_client.h"
#include "common/services/backend_providers.h"
#include "common/services/snack_bar_host.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/users/repositories/followed_profiles_feed.h"

#include <chrono>

namespace vantorel::users {

namespace {

const QString usersTable = QStringLiteral("users");
// The owner's own row of the columns no one else may read.
const QString ownProfileView = QStringLiteral("own_profile");
// Kept out of sharedColumns() and read through own_profile instead; findProfile() uses this one
// list for both the query and the merge, so the two cannot drift apart.
const QStringList ownerOnlyColumns{QStringLiteral("real_name"), QStringLiteral("phone_number")};
const QString secretsTable = QStringLiteral("user_secrets");
const QString followsTable = QStringLiteral("user_follows");
const QString idColumn = QStringLiteral("id");
const QString userIdColumn = QStringLiteral("user_id");
const QString followerColumn = QStringLiteral("follower_id");
const QString followingColumn = QStringLiteral("following_id");
constexpr std::chrono::milliseconds snackBarDuration{3000};

void showSnackBar(QWidget* context, const QString& message)
{
    // Without a host for the context the message is dropped; the outcome still reaches the caller
    // by return or exception.
    if (common::SnackBarHost* host = common::findSnackBarHost(context))
        host->showSnackBar(message, snackBarDuration);
}

// The columns of users that every signed-in user may read.
QString sharedColumns()
{
    // A copy, because the removal below must not touch the list that publicColumns() shares. With
    // id, real_name and email in it, the result would be "id,email".
    QStringList columns = UserProfileModel::publicColumns();
    for (const QString& column : ownerOnlyColumns)
        columns.removeAll(column);
    return columns.join(QLatin1Char(','));
}

} // namespace

UserRepository::UserRepository(backend::BackendClient& client) : client_(client) {}

// Throws instead of returning an empty id, so no follow row or filter is ever built without an
// account. The follow methods call it inside their try blocks, which makes a missing session one
// more logged failure.
QString UserRepository::signedInId() const
{
    const std::optional<backend::User> user = client_.auth().currentUser();
    if (!user)
        throw Error(QStringLiteral("Not signed in"), QStringLiteral("session_missing"));
    return user->id;
}

QCoro::Task<std::optional<QJsonObject>> UserRepository::findProfile(QString userId)
{
    const backend::QueryBuilder usersQuery = client_.from(usersTable).select(sharedColumns()).eq(idColumn, userId);
    std::optional<QJsonObject> row = co_await usersQuery.maybeSingle();
    // The session is looked at after the first read has finished, so the comparison uses the
    // account signed in at that moment.
    const std::optional<backend::User> me = client_.auth().currentUser();
    // Another account's secrets and owner-only columns are never asked for, not even to be refused.
    if (!row || !me || me->id != userId)
        co_return row;

    const backend::QueryBuilder ownQuery = client_.from(ownProfileView).select(ownerOnlyColumns.join(QLatin1Char(','))).eq(idColumn, userId);
    const std::optional<QJsonObject> own = co_await ownQuery.maybeSingle();
    // The keys are inserted even when the view gave no row, as null, so the merged row has the
    // same shape either way.
    for (const QString& column : ownerOnlyColumns)
        row->insert(column, own ? own->value(column) : QJsonValue());

    const backend::QueryBuilder secretsQuery = client_.from(secretsTable).select().eq(userIdColumn, userId);
    const std::optional<QJsonObject> secrets = co_await secretsQuery.maybeSingle();
    // Only the listed columns are copied over; the others of the secrets row, such as user_id,
    // stay out of the profile.
    for (const QString& column : UserProfileModel::secretColumns())
        row->insert(column, secrets ? secrets->value(column) : QJsonValue());
    co_return row;
}

// The table is chosen by column name alone, and a name not listed as secret goes to users. Empty
// values send no request and count as success.
QCoro::Task<> UserRepository::updateUser(QJsonObject values, QString userId, QWidget* context)
{
    vlog::info("Trying update Users State");
    QJsonObject publicValues;
    QJsonObject secretValues;
    // For example, is_online together with message_lock_number becomes one value for users and one
    // for user_secrets, hence two requests.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (UserProfileModel::secretColumns().contains(it.key()))
            secretValues.insert(it.key(), it.value());
        else
            publicValues.insert(it.key(), it.value());
    }
    // Carries the exception out of the catch block so that the log line and the snack bar come
    // before the rethrow.
    std::exception_ptr failure;
    try {
        // Each write asks for the ids it changed: a filter that matched no
        // row (someone else's id) is a failure, not a silent success.
        if (!secretValues.isEmpty()) {
            const backend::QueryBuilder query =
                client_.from(secretsTable).update(secretValues).eq(userIdColumn, userId).select(userIdColumn);
            const QJsonArray changed = co_await query.execute();
            if (changed.isEmpty())
                throw Error(QStringLiteral("User profile not found"), QStringLiteral("not_found"));
        }
        if (!publicValues.isEmpty()) {
            // Reached only when the secrets write, if there was one, changed a row. The two writes
            // are separate requests.
            const backend::QueryBuilder query =
                client_.from(usersTable).update(publicValues).eq(idColumn, userId).select(idColumn);
            const QJsonArray changed = co_await query.execute();
            if (changed.isEmpty())
                throw Error(QStringLiteral("User profile not found"), QStringLiteral("not_found"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The message only: a check failure's details would quote the row.
        vlog::error("Update Users State Error: ", messageOf(failure));
        showSnackBar(context, QStringLiteral("프로필 업로드에 실패했습니다. 중복된 닉네임은 허용되지 않습니다"));
        std::rethrow_exception(failure);
    }
    showSnackBar(context, QStringLiteral("프로필 업로드에 성공했습니다"));
}

// The users row has to be inserted first: the secrets row comes with it, and the update further
// down would match nothing before that. A failed insert throws and ends the call there.
QCoro::Task<> UserRepository::createUserRepo(UserProfileModel profile)
{
    vlog::info("Try..create User Profile in UserRepository..");
    const QJsonObject all = profile.toJson();
    QJsonObject publicRow;
    for (const QString& column : UserProfileModel::publicColumns())
        publicRow.insert(column, all.value(column));
    const backend::QueryBuilder insert = client_.from(usersTable).insert(publicRow);
    co_await insert.execute();

    // The secrets row comes with the users row, holding the defaults of a new
    // account; only values that differ from those are written.
    static const QJsonObject defaults{
        {QStringLiteral("openai_api_key"), QStringLiteral("undefined")},
        {QStringLiteral("anthropic_api_key"), QStringLiteral("undefined")},
        {QStringLiteral("gemini_api_key"), QStringLiteral("undefined")},
        {QStringLiteral("grok_api_key"), QStringLiteral("undefined")},
        {QStringLiteral("openrouter_api_key"), QStringLiteral("undefined")},
        {QStringLiteral("google_calendar_refresh_token"), QJsonValue()},
        {QStringLiteral("message_lock_number"), QJsonValue()},
    };
    QJsonObject secretValues;
    for (const QString& column : UserProfileModel::secretColumns()) {
        // A key still at "undefined" or an absent lock number equals its default and is skipped. A
        // profile with one real key therefore writes exactly one column, and an untouched new
        // profile writes none.
        if (all.value(column) != defaults.value(column))
            secretValues.insert(column, all.value(column));
    }
    if (!secretValues.isEmpty()) {
        const backend::QueryBuilder update =
            client_.from(secretsTable).update(secretValues).eq(userIdColumn, profile.id);
        co_await update.execute();
    }
    vlog::info("Success..create User Profile");
}

// One row that fromJson() rejects throws and ends the whole fetch; no partial list is returned.
QCoro::Task<QList<UserProfileModel>> UserRepository::fetchAllUser()
{
    vlog::info("All User! Fetch!!!!");
    const backend::QueryBuilder query = client_.from(usersTable).select(sharedColumns());
    const QJsonArray rows = co_await query.execute();
    QList<UserProfileModel> profiles;
    for (const QJsonValue& row : rows)
        profiles.append(UserProfileModel::fromJson(row.toObject()));
    co_return profiles;
}

// Asks for the id column only, since just the presence of the row matters. A failed query throws,
// so false means that the backend answered and had no such row.
QCoro::Task<bool> UserRepository::userExists(QString userId)
{
    const backend::QueryBuilder query = client_.from(usersTable).select(idColumn).eq(idColumn, userId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    co_return row.has_value();
}

// Callers cannot tell "not following" from "could not find out": a missing session or a failed
// query leaves following at its initial false.
QCoro::Task<bool> UserRepository::isFollowing(QString otherId)
{
    std::exception_ptr failure;
    bool following = false;
    try {
        const QString me = signedInId();
        const backend::QueryBuilder query =
            client_.from(followsTable).select(idColumn).eq(followerColumn, me).eq(followingColumn, otherId);
        const QJsonArray rows = co_await query.execute();
        following = !rows.isEmpty();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("팔로우 상태 확인에 실패했습니다: ", messageOf(failure));
    co_return following;
}

QCoro::Task<> UserRepository::followUser(QString otherId)
{
    std::exception_ptr failure;
    try {
        const QJsonObject row{{followerColumn, signedInId()}, {followingColumn, otherId}};
        backend::UpsertOptions options;
        // Gives "follower_id,following_id": the pair as a whole decides what counts as a
        // duplicate. Following a second account is a new row, while following the same one again
        // hits the existing row, which ignoreDuplicates leaves alone.
        options.onConflict = followerColumn + QLatin1Char(',') + followingColumn;
        options.ignoreDuplicates = true;
        const backend::QueryBuilder query = client_.from(followsTable).upsert(row, options);
        co_await query.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("Follow 실패 : ", messageOf(failure));
}

QCoro::Task<> UserRepository::unFollowUser(QString otherId)
{
    std::exception_ptr failure;
    try {
        const QString me = signedInId();
        // Both filters are needed. Without the follower the delete would address other accounts'
        // follows of otherId, and without the other id it would address all follows of this
        // account.
        const backend::QueryBuilder query =
            client_.from(followsTable).remove().eq(followerColumn, me).eq(followingColumn, otherId);
        // The result is not looked at, so removing a follow that does not exist passes quietly.
        co_await query.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("팔로우 취소에 실패했습니다 : ", messageOf(failure));
}

state::Stream<QList<UserProfileModel>> UserRepository::fetchFollowUser(const QString& userId) const
{
    // The lambda captures the client and not this, so a stream may outlive the repository that
    // made it, but not the client.
    backend::BackendClient* client = &client_;
    return state::Stream<QList<UserProfileModel>>(
        [client, userId](state::StreamSink<QList<UserProfileModel>> sink) -> std::function<void()> {
            // A feed is made each time the stream calls this function, so its subscription and
            // mapper belong to that one listening.
            auto feed = std::make_shared<FollowedProfilesFeed>(*client, userId, std::move(sink));
            feed->start();
            // The returned closure owns the feed: besides stopping it, it is the strong reference
            // that keeps it alive while the stream is listened to.
            return [feed] { feed->stop(); };
        });
}

// Unlike the follow methods this rethrows after logging, so a caller cannot take a failed removal
// for a finished one.
QCoro::Task<> UserRepository::deleteUser(QString userId)
{
    std::exception_ptr failure;
    try {
        const QString name = QStringLiteral("deleteUser");
        const backend::FunctionBody body(QJsonObject{{QStringLiteral("userId"), userId}});
        // A status outside 2xx throws; every 2xx means the account is gone.
        co_await client_.functions().invoke(name, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Failed to delete user: ", messageOf(failure));
        std::rethrow_exception(failure);
    }
    vlog::info("User and related data deleted successfully");
}

QCoro::Task<QString> UserRepository::uploadAvatar(QString objectName, QByteArray bytes, QString contentType)
{
    const backend::BucketApi bucket = client_.storage().from(QStringLiteral("avatars"));
    backend::UploadOptions options;
    options.contentType = std::move(contentType);
    options.cacheControl = QStringLiteral("3600");
    // Lets a new picture replace the one stored under the same name instead of failing on it.
    options.upsert = true;
    co_await bucket.upload(objectName, std::move(bytes), options);
    // Built only after the upload has succeeded, from the same object name, so the address never
    // stands for a picture that failed to upload.
    co_return bucket.getPublicUrl(objectName);
}

const state::Provider<std::shared_ptr<UserRepository>> userRepo(
    [](state::Ref& ref) { return std::make_shared<UserRepository>(common::backendClient(ref)); });

} // namespace vantorel::users
