// Embeddings, the splitter, vectorising into space_documents and the
// multi-query search, against the devserver and the OpenAI fake (its
// embeddings are hashed bags of words, so related texts score high).

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/knowledge/embedding_service.h"
#include "common/knowledge/space_vector_store_service.h"
#include "common/knowledge/text_splitter.h"
#include "core/error.h"
#include "core/text.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vantorel;
using common::knowledge::QuerySearchResult;
using common::knowledge::SpaceVectorStoreService;
using testing::await;
using testing::errorOf;

namespace {
// Runs the path from text to searchable chunks: embedding requests, splitting, chunk metadata,
// storage, and the merging of results from several queries. initTestCase builds one backend, one
// fake model server, a signed-in user, a store and a space, which the database tests then share.
// Rows they add stay in that space, so each test uses file ids of its own. The splitter, time
// range and merge tests work on values alone and touch none of that state. The last test starts a
// second backend, because it needs one configured without a key.
const QString password = QStringLiteral("password-123");
const QByteArray openAiKey = "sk-test-embeddings";

// Builds one search hit. An invalid QVariant, written {} by the callers, leaves its key out
// altogether, which is how the merge test gets hits without an id or a similarity.
QVariantMap row(const QVariant& id, const QString& content, const QVariant& similarity)
{
    QVariantMap r{{"content", content}};
    if (id.isValid())
        r.insert("id", id);
    if (similarity.isValid())
        r.insert("similarity", similarity);
    return r;
}
} // namespace

class SpaceVectorsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::FakeOpenAiCompatible> openai;
    testing::TestUser ann;
    std::unique_ptr<backend::BackendClient> annClient;
    // Created with the test object, before initTestCase sets OPENAI_BASE_URL, and kept while a
    // test switches that variable. The service therefore has to look the address up when it sends,
    // not when it is constructed.
    std::shared_ptr<common::knowledge::EmbeddingService> embeddings = std::make_shared<common::knowledge::EmbeddingService>();
    // Built from *annClient and declared after it, so it is destroyed first.
    std::unique_ptr<SpaceVectorStoreService> store;
    QString space;

    void addItem(const QString& fileId)
    {
        // The file id also serves as the file name, as $1 is used twice. The item must exist
        // before its text is processed, since chunksCount reads this row afterwards.
        harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext) "
                                    "values ($1, $2::uuid, $1, 'txt')"),
                     {fileId, space});
    }
    int chunks(const QString& fileId)
    {
        // Counts the chunks really stored, whereas chunksCount reads the number recorded on the
        // file's own row; the tests compare both to see that they agree.
        return harness->sql(QStringLiteral("select count(*) from public.space_documents where file_id = $1"), {fileId}).text(0, 0).toInt();
    }
    QString chunksCount(const QString& fileId)
    {
        // Left as text on purpose of the comparison with "0": toInt would turn an empty text into
        // 0 as well.
        return harness->sql(QStringLiteral("select chunks_count from public.space_files where file_id = $1"), {fileId}).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))}};
        // The backend and the fake get the same key, so requests made with the configured secret
        // are accepted by the fake.
        harness = std::make_unique<testing::BackendHarness>(options);
        openai = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        annClient = harness->anonClient();
        await(annClient->auth().signInWithPassword(ann.email, Secret(password)));
        store = std::make_unique<SpaceVectorStoreService>(*annClient, embeddings);
        // The space belongs to ann, the user the store's client is signed in as, so her id must be
        // known by now. The generated id is kept for every later insert and search.
        space = harness->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('s', $1, $2::uuid) returning id"),
                             {QStringLiteral("user_%1_1").arg(ann.id), ann.id})
                    .text(0, 0);
    }
    // Qt Test calls this before each test function, so request counts start from zero and concern
    // the current test only.
    void init() { openai->clearRequests(); openai->setReply({}); }

    void embeddingRequestAndFailures()
    {
        const QList<double> v = await(embeddings->generateEmbedding(Secret(QString::fromLatin1(openAiKey)), "세금 신고 기한"));
        QCOMPARE(v.size(), 1536);
        const QList<testing::RecordedRequest> sent = openai->requestsTo("/v1/embeddings");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, QByteArray(R"({"model":"text-embedding-3-small","input":"세금 신고 기한"})"));
        QCOMPARE(sent[0].header("Authorization"), "Bearer " + openAiKey);

        // A wrong key: status and body in the text, the echoed key never.
        const QString wrong = errorOf(embeddings->generateEmbedding(Secret("sk-wrong-secret"), "x"));
        QVERIFY2(wrong.startsWith("Embedding generation failed: Exception: Failed to generate embedding: 401 "), qPrintable(wrong));
        QVERIFY(!wrong.contains("sk-wrong-secret"));

        // Answers successfully but without the data field, so the failure has to come from reading
        // the reply and not from the status.
        testing::FakeService bare;
        bare.replyJson("POST", "/v1/embeddings", QJsonObject{{"object", "list"}});
        qputenv("OPENAI_BASE_URL", bare.baseUrl().toUtf8());
        const QString noData = errorOf(embeddings->generateEmbedding(Secret("k"), "x"));
        // Restored before the check, because a failing QVERIFY2 returns at once and would leave
        // later tests pointed at a server that is gone when this function ends.
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        QVERIFY2(noData.startsWith("Embedding generation failed: ") && noData.contains("data"), qPrintable(noData));
    }

    void splitterChecks()
    {
        const common::knowledge::TextSplitter splitter;
        const auto ranges = splitter.splitRanges(QString(2500, QLatin1Char('x')));
        // Without separators the text is cut into windows of 1000 that overlap by 200, so they
        // start at 0, 800 and 1600. The last one stops at the end of the text and is 900 long.
        QCOMPARE(ranges.size(), 3);
        QCOMPARE(ranges[0], (std::pair<qsizetype, qsizetype>{0, 1000}));
        QCOMPARE(ranges[1], (std::pair<qsizetype, qsizetype>{800, 1800}));
        QCOMPARE(ranges[2], (std::pair<qsizetype, qsizetype>{1600, 2500}));

        const QString a(400, 'a'), b(400, 'b'), c(400, 'c');
        // The first two paragraphs and their separator make 802 characters; adding the third would
        // give 1204, over the limit of 1000. The second chunk starts cleanly at c and repeats
        // nothing of b.
        QCOMPARE(splitter.splitText(a + "\n\n" + b + "\n\n" + c), (QStringList{a + "\n\n" + b, c}));
        QVERIFY(splitter.splitText(" \n\n\t \n ").isEmpty());

        // Clusters are never cut: a family emoji (several UTF-16 units) counts as one.
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        QString emoji;
        for (int i = 0; i < 1500; ++i)
            emoji += family;
        const QStringList parts = splitter.splitText(emoji);
        // Counted in clusters, the windows are 0 to 1000 and 800 to 1500, hence two parts. One
        // family takes 8 UTF-16 units, so counting units would see 12000 and yield many more.
        QCOMPARE(parts.size(), 2);
        for (const QString& part : parts) {
            QCOMPARE(text::graphemeCount(part), part.size() / family.size());
            // The division above drops a remainder, so a cut inside an emoji could slip past it;
            // whole emojis at both ends rule that out.
            QVERIFY(part.startsWith(family) && part.endsWith(family));
        }
        QCOMPARE(text::graphemeCount(parts[0]), 1000);
    }

    void timeRanges()
    {
        const QJsonObject meta = SpaceVectorStoreService::generateChunkMetadata(
            "  [12:05 - 12:50] 안녕", 2, QJsonObject{{"original_url", "https://video.test/watch?v=abcdefghijk&t=3s"},
                                                    {"content_type", "web_page"}},
            "clip.txt", 5);
        // 12:05 is 12 * 60 + 5 = 725 seconds and 12:50 is 770, which leaves 45 between them. The
        // spaces before the bracket must not hide the range.
        QCOMPARE(meta.value("start_seconds").toInt(), 725);
        QCOMPARE(meta.value("end_seconds").toInt(), 770);
        QCOMPARE(meta.value("duration_seconds").toInt(), 45);
        QCOMPARE(meta.value("start_time").toString(), QStringLiteral("12:05"));
        // A time range overrides the content type passed in, which was web_page.
        QCOMPARE(meta.value("content_type").toString(), QStringLiteral("youtube_transcript"));
        // The t=3s already in the address is replaced, not joined by a second t, and the v
        // parameter survives.
        QCOMPARE(meta.value("timestamp_url").toString(), QStringLiteral("https://video.test/watch?v=abcdefghijk&t=725s"));
        QCOMPARE(meta.value("chunk_index").toInt(), 2);
        QCOMPARE(meta.value("total_chunks").toInt(), 5);

        const QJsonObject plain = SpaceVectorStoreService::generateChunkMetadata(
            "[100:00 - 100:45] late", 0, QJsonObject{{"content_type", "web_page"}}, "f", 1);
        // Three-digit minutes are not taken as a time range, so no seconds are added, and the
        // web_page passed in gives way to document.
        QCOMPARE(plain.value("content_type").toString(), QStringLiteral("document"));
        QVERIFY(!plain.contains("start_seconds"));
        // With no query in the address, the time is attached with ? where the case above needed &.
        QCOMPARE(SpaceVectorStoreService::generateTimestampUrl("https://v.test/abcdefghijk", 5),
                 QStringLiteral("https://v.test/abcdefghijk?t=5s"));
    }

    void vectorisingStoresAllOrNothing()
    {
        addItem("doc");
        QStringList messages;
        // Together the paragraphs would be 1402 characters, over the limit of 1000, so they become
        // two chunks.
        const QString text = QString(900, 'a') + "\n\n" + QString(500, 'b');
        await(store->processSpaceDocument(text, "doc", "doc.txt", space, std::nullopt,
                                          [&](const common::knowledge::VectorProcessingProgress& p) { messages.append(p.message); }));
        QCOMPARE(chunks("doc"), 2);
        QCOMPARE(chunksCount("doc"), QStringLiteral("2"));
        QCOMPARE(messages.first(), QStringLiteral("텍스트 청크 분할 중..."));
        QVERIFY(messages.contains(QStringLiteral("임베딩 생성 중... (2/2)")));
        QCOMPARE(messages.last(), QStringLiteral("처리 완료!"));

        addItem("blank");
        await(store->processSpaceDocument("   \n\n  ", "blank", "blank.txt", space));
        QCOMPARE(chunks("blank"), 0);
        // Blank text is not an error: it finishes normally and records a count of 0.
        QCOMPARE(chunksCount("blank"), QStringLiteral("0"));

        addItem("broken");
        openai->setScript([](const testing::RecordedRequest& r) {
            testing::ModelScript s;
            // Only the chunk made of z fails, and it is the last of three, so the failure arrives
            // after two embeddings have succeeded. Reading input as a string works because each
            // request carries a single text.
            if (r.json().toObject().value("input").toString().startsWith('z'))
                s.failStatus = 500;
            return s;
        });
        const QString three = QString(900, 'x') + "\n\n" + QString(900, 'y') + "\n\n" + QString(900, 'z');
        const QString failure = errorOf(store->processSpaceDocument(three, "broken", "broken.txt", space));
        // Chunks are numbered from 1 in the message, so the third is named 3 although its index is
        // 2.
        QVERIFY2(failure.startsWith(QStringLiteral("청크 3 임베딩 생성 실패: ")), qPrintable(failure));
        // The two chunks that did get embeddings must not be left behind.
        QCOMPARE(chunks("broken"), 0);
    }

    void mergeRules()
    {
        const common::ai::MultiQueryResult decomposition{{"q1", "q2"}, "multiple", "two parts"};
        // The hits with id c1 merge by id. The two without an id merge by their equal content, and
        // the second of them has no similarity either.
        const QList<QuerySearchResult> results{
            QuerySearchResult::of("q1", {row("c1", "one", 0.4), row("c2", "two", 0.3), row({}, "same text", 0.2)}),
            QuerySearchResult::of("q2", {row("c1", "one", 0.7), row("c3", "three", 0.6), row({}, "same text", {})})};
        const QList<QVariantMap> merged = SpaceVectorStoreService::combineAndDeduplicateResults(results, decomposition);
        QStringList order;
        for (const QVariantMap& m : merged)
            order.append(m.value("content").toString());
        // The number of matching queries ranks first, then similarity: "same text" was found twice
        // and beats "three", though its best score is 0.2 against 0.6. Among those found once, 0.6
        // precedes 0.3.
        QCOMPARE(order, (QStringList{"one", "same text", "three", "two"}));
        QCOMPARE(merged[0].value("query_count").toInt(), 2);
        QCOMPARE(merged[0].value("matched_queries").toStringList(), (QStringList{"q1", "q2"}));
        QCOMPARE(merged[0].value("max_similarity").toDouble(), 0.7);
        // (0.4 + 0.7) / 2. QCOMPARE compares doubles with a small relative tolerance, so rounding
        // in the sum does no harm.
        QCOMPARE(merged[0].value("avg_similarity").toDouble(), 0.55);
        QCOMPARE(merged[1].value("max_similarity").toDouble(), 0.2);
        // A missing similarity counts as 0 and still enters the average: (0.2 + 0) / 2.
        QCOMPARE(merged[1].value("avg_similarity").toDouble(), 0.1);
        // This hit came from q2 alone, yet it carries q1: the field holds the first query, not the
        // one that matched. The matching ones are in matched_queries.
        QCOMPARE(merged[2].value("original_query").toString(), QStringLiteral("q1"));
        QCOMPARE(merged[2].value("search_strategy").toString(), QStringLiteral("multiple"));
    }

    // The chat model fails: the question alone is searched, and the stored
    // chunk that shares its words comes first.
    void searchFallsBackToTheQuestion()
    {
        addItem("tax");
        await(store->processSpaceDocument("세금 신고 기한은 5월입니다", "tax", "tax.txt", space));
        openai->setScript([](const testing::RecordedRequest& r) {
            testing::ModelScript s;
            // Only chat requests fail; embedding requests must still succeed, or the fallback
            // search would have nothing to compare.
            if (r.path.endsWith("/chat/completions"))
                s.failStatus = 500;
            return s;
        });
        const QList<QVariantMap> rows = await(store->searchWithMultipleQueries(
            "세금 신고 기한", {space}, Secret(QString::fromLatin1(openAiKey)), "OpenAI-4o-mini"));
        // Guards the indexing below, which is invalid on an empty list.
        QVERIFY(!rows.isEmpty());
        // In a full run the space also holds the chunks of "doc" from the earlier test, so first
        // place depends on the ranking.
        QCOMPARE(rows[0].value("content").toString(), QStringLiteral("세금 신고 기한은 5월입니다"));
        QCOMPARE(rows[0].value("search_strategy").toString(), QStringLiteral("single"));
        QCOMPARE(rows[0].value("decomposition_reasoning").toString(), QStringLiteral("Fallback due to decomposition error"));
        QCOMPARE(rows[0].value("original_query").toString(), QStringLiteral("세금 신고 기한"));
    }

    void noKeyGivesAnEmptyList()
    {
        testing::BackendHarness bare; // no OPENAI_API_KEY configured
        // Accounts belong to one backend, so ann can't sign in here and this one needs a user of
        // its own.
        const testing::TestUser bob = bare.createUser("bob@example.com", password);
        auto client = bare.anonClient();
        await(client->auth().signInWithPassword(bob.email, Secret(password)));
        SpaceVectorStoreService keyless(*client, embeddings);
        // The caller does pass a key, but the result is still an empty list and not an error when
        // the backend has none.
        QVERIFY(await(keyless.searchWithMultipleQueries("q", {}, Secret(QString::fromLatin1(openAiKey)), "OpenAI-4o-mini")).isEmpty());
        QCOMPARE(openai->requestsTo("/v1/embeddings").size(), 0);
    }
};

QTEST_GUILESS_MAIN(SpaceVectorsTest)
#include "space_vectors_test.moc"
