/*
 * Inserts mentions and reads them back as a live stream of parsed lists. Both ways go through the
 * backend client, which is held by reference and so must outlive the repository. The stream
 * provider takes the repository from its own provider and asks it for the stream of one user id.
 */
#include "features/mention/repositories/mention_repository.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "core/state/mapped_stream.h"

namespace vantorel::mention {

namespace {

const QString kMentions = QStringLiteral("mentions");

// All or nothing: a row that makes fromJson throw also discards the rows parsed before it. A value
// that is no object becomes an empty one and fails on its missing id.
QList<MentionModel> mentionsOf(const QJsonArray& rows)
{
    QList<MentionModel> mentions;
    mentions.reserve(rows.size());
    for (const QJsonValue& row : rows)
        mentions.append(MentionModel::fromJson(row.toObject()));
    return mentions;
}

} // namespace

MentionRepository::MentionRepository(backend::BackendClient& client) : client_(client) {}

// Taken by value, so the coroutine owns its mention while the insert is pending.
QCoro::Task<> MentionRepository::createMention(MentionModel mention)
{
    co_await client_.from(kMentions).insert(mention.toJson()).execute();
}

state::Stream<QList<MentionModel>> MentionRepository::fetchMentions(const QString& userId) const
{
    // The filter keeps the rows addressed to this user; the false asks for descending created_at.
    const backend::TableStream rows = client_.realtime().stream(
        kMentions, {.eq = backend::StreamEq{QStringLiteral("to_user_id"), userId},
                    .order = backend::StreamOrder{QStringLiteral("created_at"), false}});
    return state::mapStream<QList<MentionModel>, QJsonArray>(rows, mentionsOf);
}

const state::Provider<std::shared_ptr<MentionRepository>> mentionRepo(
    [](state::Ref& ref) { return std::make_shared<MentionRepository>(common::backendClient(ref)); });

const state::Family<state::StreamProvider<QList<MentionModel>>, QString> mentionStreamProvider =
    state::StreamProvider<QList<MentionModel>>::family<QString>(
        [](state::Ref& ref, const QString& userId) {
            ref.watch(common::signedInUserIdProvider); // read afresh for every account
            return ref.read(mentionRepo)->fetchMentions(userId);
        });

} // namespace vantorel::mention
