// PDF storage and vectors against the devserver with two users and the OpenAI
// fake (embeddings are hashed bags of words, so a question scores highest on
// the passage that shares its words): object names, chunking through the
// store, failures that mark the row, search, owner checks and deletion.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/error.h"
#include "common/knowledge/embedding_service.h"
#include "features/pdfviewer/repositories/pdf_storage_names.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using pdfviewer::PdfVectorRepository;
using testing::await;
using testing::errorOf;

namespace {
const QString password = QStringLiteral("password-123");
// The server hands this key out and the fake is built with it. The embedding failure test also
// plants it in an error message, to show that it is removed from what users and rows receive.
const QByteArray openAiKey = "sk-test-pdf-embeddings";

// Builds a picked file from bytes in memory, so uploads need nothing on disk.
platform::PickedFile pdfFile(const QString& name) { return platform::PickedFile::fromBytes(name, "%PDF-1.4 test"); }
} // namespace

// All slots share one database and rows pile up from test to test, so checks look rows up by id or
// object name. The missing key test starts a harness of its own instead.
class PdfStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::FakeOpenAiCompatible> openai;
    testing::TestUser ann, bob;
    std::unique_ptr<backend::BackendClient> annClient, bobClient;
    std::shared_ptr<common::knowledge::EmbeddingService> embeddings = std::make_shared<common::knowledge::EmbeddingService>();
    // Declared after the clients they are built on, so they are destroyed before them.
    std::unique_ptr<PdfVectorRepository> annStore, bobStore;

    QString one(const QString& sql, const QString& arg)
    {
        return harness->sql(sql, {arg}).text(0, 0);
    }
    int chunkRows(const QString& pdfId)
    {
        return one(QStringLiteral("select count(*) from public.pdf_vectors where pdf_id = $1::uuid"), pdfId).toInt();
    }
    // A placeholder can bind a value but not a column name, so the name is put into the text with
    // arg(); the callers pass literals. A null column compares equal to an empty string, which the
    // folder_id checks use.
    QString column(const QString& pdfId, const QString& name)
    {
        return one(QStringLiteral("select %1 from public.pdf_documents where id = $1::uuid").arg(name), pdfId);
    }
    int objects(const QString& name)
    {
        return one(QStringLiteral("select count(*) from storage.objects where bucket_id = 'pdf-documents' and name = $1"), name).toInt();
    }
    // Stores text under a fixed file name, path and URL and returns the id of its document row. It
    // waits inside, so a failure is thrown from this call.
    QString store(PdfVectorRepository& repo, const QString& text, const QString& userId, QList<std::pair<int, int>>* progress = nullptr)
    {
        // The callback captures the pointer, not the list. That holds because await does not
        // return before the store is done, so the caller's list is still alive for every report.
        const PdfVectorRepository::Progress onProgress = [progress](int c, int t) {
            if (progress)
                progress->append({c, t});
        };
        return await(repo.storePdfInVectorStore(text, QStringLiteral("doc.pdf"), QStringLiteral("/home/u/doc.pdf"), onProgress,
                                                QStringLiteral("http://x/storage/v1/object/public/pdf-documents/a/b.pdf"), userId));
    }
    QStringList chunkTexts(const QString& pdfId)
    {
        // Without the order by, SQL promises no order, and the comparisons with expected chunk
        // lists would be unreliable.
        const devserver::PgResult rows = harness->sql(
            QStringLiteral("select content from public.pdf_vectors where pdf_id = $1::uuid order by chunk_index"), {pdfId});
        QStringList texts;
        for (int i = 0; i < rows.rows(); ++i)
            texts.append(rows.text(i, 0));
        return texts;
    }

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))}};
        harness = std::make_unique<testing::BackendHarness>(options);
        openai = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        // The variable holds for the whole process and is set before the first embedding request,
        // so requests go to the fake.
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        annClient = harness->signedInClient(ann, password);
        bobClient = harness->signedInClient(bob, password);
        annStore = std::make_unique<PdfVectorRepository>(*annClient, embeddings);
        bobStore = std::make_unique<PdfVectorRepository>(*bobClient, embeddings);
    }
    // Qt Test runs this before each test function and each data row. It clears the failing reply
    // that the embedding failure test sets, so later tests get embeddings again.
    void init() { openai->setReply({}); }

    void objectNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        // Each Hangul syllable becomes one underscore, so three syllables give "___", while the
        // space stays.
        QTest::newRow("hangul and space") << QStringLiteral("보고서 2024.pdf") << QStringLiteral("___ 2024.pdf");
        QTest::newRow("slash and colon") << QStringLiteral("a/b:c.pdf") << QStringLiteral("a_b_c.pdf");
        // The emoji takes two UTF-16 units and becomes two underscores: replacement goes by unit,
        // not by visible character.
        QTest::newRow("outside the BMP") << QStringLiteral("😀-x_y.pdf") << QStringLiteral("__-x_y.pdf");
        QTest::newRow("no-break space stays") << QStringLiteral("a\u00A0b.pdf") << QStringLiteral("a\u00A0b.pdf");
    }
    void objectNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(pdfviewer::safePdfFileName(name), safe);
        // The user id appears twice, as the folder and as the start of the file name, followed by
        // the number and the safe name.
        QCOMPARE(pdfviewer::pdfObjectName("u1", name, 42), "u1/u1_42_" + safe);
    }

    // A renamed PDF ("회의록: 3월") still downloads: its copy takes a name Windows accepts.
    void localCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("copy");
        QTest::newRow("plain") << "보고서.pdf" << "보고서.pdf";
        // Both kinds of slash separate folders, and just the part after the last one is kept.
        QTest::newRow("folders") << "../a\\b.pdf" << "b.pdf";
        // Each refused character becomes its own underscore, without merging: the run >|" gives
        // three and "* gives two.
        QTest::newRow("refused characters") << "회의록: 3월? <최종>|\"a\"*.pdf" << "회의록_ 3월_ _최종___a__.pdf";
        QTest::newRow("control character") << "a\tb.pdf" << "a_b.pdf";
        // The whole trailing run of dots and spaces goes, not just the last character.
        QTest::newRow("trailing dot and space") << "끝. ." << "끝";
        // Windows reserves CON even with an extension, so the name gets an underscore in front.
        // The next row shows that merely starting with those letters is no reason to change a
        // name.
        QTest::newRow("device name") << "CON.pdf" << "_CON.pdf";
        QTest::newRow("device-like") << "console.pdf" << "console.pdf";
        // Trimming the dots leaves nothing, so the fallback name is used, as for an empty input.
        QTest::newRow("nothing left") << ".." << "document.pdf";
        QTest::newRow("empty") << "" << "document.pdf";
    }
    void localCopyNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, copy);
        QCOMPARE(pdfviewer::localPdfCopyName(name), copy);
    }

    void objectNameFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name"); // empty: none
        // The name is everything after the bucket, percent-decoded: %20 becomes a space, and in
        // the next row three UTF-8 bytes become one syllable.
        QTest::newRow("decoded") << "http://h/storage/v1/object/public/pdf-documents/u1/u1_a%20b.pdf" << "u1/u1_a b.pdf";
        QTest::newRow("hangul") << "http://h/o/pdf-documents/u1/%EB%B3%B4.pdf" << "u1/보.pdf";
        QTest::newRow("bucket last") << "http://h/storage/v1/object/public/pdf-documents" << "";
        QTest::newRow("no bucket") << "http://h/storage/v1/object/public/other/u1/x.pdf" << "";
    }
    void objectNameFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // A missing name turns into an empty string here, which is how the data rows write "none".
        QCOMPARE(pdfviewer::pdfObjectNameFromUrl(url).value_or(QString()), name);
    }

    // Two names whose safe forms agree are two objects; the URL locates each.
    void uploadsKeepNamesApart()
    {
        // Both names have three syllables before " 2024.pdf", so both become "___ 2024.pdf" for
        // the same user. That leaves the number between user id and name to keep the objects
        // apart.
        const QString first = await(annStore->uploadPdfToStorage("보고서 2024.pdf", pdfFile("보고서 2024.pdf"), ann.id));
        const QString second = await(annStore->uploadPdfToStorage("계획서 2024.pdf", pdfFile("계획서 2024.pdf"), ann.id));
        QVERIFY(first != second);
        for (const QString& url : {first, second}) {
            QVERIFY2(url.contains("/storage/v1/object/public/pdf-documents/" + ann.id + "/" + ann.id + "_"), qPrintable(url));
            const QString name = pdfviewer::pdfObjectNameFromUrl(url).value();
            // Four underscores: the one that ends the number, then three for the syllables.
            QVERIFY2(name.endsWith("____ 2024.pdf"), qPrintable(name));
            QCOMPARE(objects(name), 1);
            QCOMPARE(one("select metadata->>'mimetype' from storage.objects where name = $1", name), "application/pdf");
        }

        // This file has neither bytes nor a path, and the next has a path to nothing. Both fail
        // under the same prefix, each with its own reason.
        QCOMPARE(errorOf(annStore->uploadPdfToStorage("x.pdf", platform::PickedFile{.name = "x.pdf"}, ann.id)),
                 "파일 업로드 실패: Exception: 파일 데이터를 읽을 수 없습니다");
        QCOMPARE(errorOf(annStore->uploadPdfToStorage("x.pdf", platform::PickedFile{.name = "x.pdf", .path = "/nope/x.pdf"}, ann.id)),
                 "파일 업로드 실패: Exception: 파일을 찾을 수 없습니다: /nope/x.pdf");
        // Another user's folder is refused by the bucket's rules.
        QVERIFY(errorOf(bobStore->uploadPdfToStorage("x.pdf", pdfFile("x.pdf"), ann.id)).startsWith("파일 업로드 실패: "));
    }

    void chunksThroughTheStore()
    {
        // 2,500 characters without breaks: cut at 0, 800 and 1600.
        QString digits;
        // Digits alone offer no space or line break to cut at, so the chunker has to fall back on
        // its plain length limit.
        for (int i = 0; i < 2500; ++i)
            digits += QChar(u'0' + (i * 7) % 10);
        QList<std::pair<int, int>> progress;
        const QString id = store(*annStore, digits, ann.id, &progress);
        // A chunk holds up to 1000 characters and the next starts 800 after it, so neighbours
        // share 200. The last runs from 1600 to 2500 and has 900.
        QCOMPARE(chunkTexts(id), (QStringList{digits.mid(0, 1000), digits.mid(800, 1000), digits.mid(1600)}));
        // Progress counts finished chunks from 1 up to the total, with one report per chunk.
        QCOMPARE(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        QCOMPARE(column(id, "status"), "completed");
        QCOMPARE(column(id, "chunks_count"), "3");
        QCOMPARE(column(id, "folder_id"), "");
        QCOMPARE(column(id, "file_path"), "/home/u/doc.pdf");

        // Three paragraphs of 400: the first two together, the third alone.
        const QString a(400, 'a'), b(400, 'b'), c(400, 'c');
        // Two paragraphs and the blank line between them make 802 characters, which fits in 1000;
        // adding the third would make 1204. The third chunk text is c alone, so no overlap is
        // carried across a paragraph break.
        const QString paragraphs = store(*annStore, a + "\n\n" + b + "\n\n" + c, ann.id);
        QCOMPARE(chunkTexts(paragraphs), (QStringList{a + "\n\n" + b, c}));

        // White space only: no chunks, still completed.
        const QString blank = store(*annStore, " \n\n\t ", ann.id);
        QCOMPARE(column(blank, "status"), "completed");
        QCOMPARE(column(blank, "chunks_count"), "0");
        QCOMPARE(chunkRows(blank), 0);
    }

    // A failing embedding marks the row; its text never carries the key.
    void embeddingFailureMarksTheRow()
    {
        testing::ModelScript failing;
        failing.failStatus = 500;
        failing.failMessage = "upstream echoes " + QString::fromLatin1(openAiKey);
        openai->setReply(failing);
        QString error;
        // store waits inside and returns a plain string, so errorOf, which is given a task
        // elsewhere, cannot be used here.
        try {
            store(*annStore, "some words here", ann.id);
        } catch (const Error& e) {
            error = e.message();
        }
        QVERIFY2(error.startsWith("청크 1 임베딩 생성 실패: "), qPrintable(error));
        // The thrown error carries no id, so the row is found as the latest one marked with an
        // error.
        const QString id = harness->sql("select id from public.pdf_documents where status = 'error' order by updated_at desc limit 1").text(0, 0);
        const QString stored = column(id, "error_message");
        // The row keeps the same message as the caller gets, with "Exception: " in front.
        QVERIFY2(stored.startsWith("Exception: 청크 1 임베딩 생성 실패: "), qPrintable(stored));
        QVERIFY(!stored.contains(QString::fromLatin1(openAiKey)));
        QVERIFY(!error.contains(QString::fromLatin1(openAiKey)));
        QCOMPARE(chunkRows(id), 0);
    }

    void missingKeyMarksTheRow()
    {
        testing::BackendHarness keyless; // its server hands out no OpenAI key
        const testing::TestUser cy = keyless.createUser(QStringLiteral("cy@example.com"), password);
        const auto cyClient = keyless.signedInClient(cy, password);
        // The embedding service is the one ann's store uses and may already have worked for her.
        // This client must still be refused, so a key obtained for one client may not serve
        // another.
        PdfVectorRepository repo(*cyClient, embeddings);
        const QString error = errorOf(repo.storePdfInVectorStore("text", "a.pdf", "/a.pdf", {}, "http://x/pdf-documents/a", cy.id));
        QCOMPARE(error, "OpenAI API key not available");
        // This harness has its own database with a single document in it, so the query needs no
        // filter. The subquery shows that no vectors were stored.
        const devserver::PgResult row = keyless.sql("select status, error_message, (select count(*) from public.pdf_vectors) "
                                                    "from public.pdf_documents");
        QCOMPARE(row.rows(), 1);
        QCOMPARE(row.text(0, 0), "error");
        QCOMPARE(row.text(0, 1), "Exception: OpenAI API key not available");
        QCOMPARE(row.text(0, 2), "0");
    }

    void searchFindsThePassage()
    {
        QStringList passages;
        for (const char* topic : {"tax filing deadline in march", "garden tomato planting", "rocket engine thrust",
                                  "violin string tuning", "bread sourdough starter", "mountain hiking boots",
                                  "database index vacuum"}) {
            // Each topic is repeated up to at least 900 characters. Two passages cannot share a
            // chunk of 1000, so seven topics give seven chunks and a topic's position is its
            // chunk_index.
            QString p = QString::fromLatin1(topic);
            while (p.size() < 900)
                p += QLatin1Char(' ') + QString::fromLatin1(topic);
            passages.append(p);
        }
        const QString id = store(*annStore, passages.join("\n\n"), ann.id);
        QCOMPARE(chunkRows(id), 7);
        const QList<QJsonObject> rows = await(annStore->searchSimilarContent(id, "how to tune a violin string"));
        // A search returns at most five rows, fewer than the seven stored, with the best match
        // first.
        QVERIFY(!rows.isEmpty() && rows.size() <= 5);
        // The question shares "violin" and "string" with the fourth passage alone, so index 3 must
        // come first.
        QCOMPARE(rows.first().value("chunk_index").toInt(), 3);
        QVERIFY(rows.first().value("content").toString().startsWith("violin"));
        // Another user's PDF answers nothing.
        QVERIFY(await(bobStore->searchSimilarContent(id, "how to tune a violin string")).isEmpty());
    }

    void ownersOnly()
    {
        const QString url = await(annStore->uploadPdfToStorage("mine.pdf", pdfFile("mine.pdf"), ann.id));
        const QString id = await(annStore->storePdfInVectorStore("private words", "mine.pdf", "/m.pdf", {}, url, ann.id));
        QVERIFY(await(bobStore->getUserPdfs(ann.id)).isEmpty());
        // Renaming another user's PDF raises no error and changes nothing, whichever user id is
        // passed. The column checks further down are what prove it.
        await(bobStore->renamePdf("stolen.pdf", id, ann.id));
        await(bobStore->renamePdf("stolen.pdf", id, bob.id));
        const QString folder = one("insert into public.folders (folder_name, creator_id) values ('f', $1::uuid) returning id", ann.id);
        await(bobStore->movePdfToFolder(folder, id, bob.id));
        // Deleting, unlike renaming or moving, does report a refusal, both with bob's own id and
        // with no id at all.
        QVERIFY(errorOf(bobStore->deletePdf(id, bob.id)).startsWith("PDF 삭제 실패: "));
        QVERIFY(errorOf(bobStore->deletePdf(id, std::nullopt)).startsWith("PDF 삭제 실패: "));
        // Read through the harness, not through bob's client, so these show what is really stored
        // after his attempts.
        QCOMPARE(column(id, "file_name"), "mine.pdf");
        QCOMPARE(column(id, "folder_id"), "");
        QCOMPARE(chunkRows(id), 1);

        // The owner renames, moves, lists and then deletes everything.
        await(annStore->renamePdf("renamed.pdf", id, ann.id));
        await(annStore->movePdfToFolder(folder, id, ann.id));
        const QList<pdfviewer::PdfDocumentRow> mine = await(annStore->getUserPdfs(ann.id));
        QVERIFY(!mine.isEmpty());
        QCOMPARE(mine.first().value("id").toString(), id); // newest first
        QCOMPARE(mine.first().value("file_name").toString(), "renamed.pdf");
        QCOMPARE(mine.first().value("folder_id").toString(), folder);
        // An absent folder id takes the PDF out of its folder by clearing the column.
        await(annStore->movePdfToFolder(std::nullopt, id, ann.id));
        QCOMPARE(column(id, "folder_id"), "");

        const QString object = pdfviewer::pdfObjectNameFromUrl(url).value();
        // Counting the object before the delete gives the 0 afterwards its meaning; a wrong name
        // would also count 0.
        QCOMPARE(objects(object), 1);
        await(annStore->deletePdf(id, ann.id));
        QCOMPARE(objects(object), 0);
        QCOMPARE(chunkRows(id), 0);
        QCOMPARE(one("select count(*) from public.pdf_documents where id = $1::uuid", id), "0");
        // The row is gone by now, so a second delete is an error and not a silent success.
        QVERIFY(errorOf(annStore->deletePdf(id, ann.id)).startsWith("PDF 삭제 실패: "));
    }

    // An object that cannot be removed still lets the rows go.
    void failedRemovalStillDeletesRows()
    {
        // %2E%2E stands for "..", so the URL points at ../x, a name for which nothing was
        // uploaded.
        const QString id = await(annStore->storePdfInVectorStore("words", "bad.pdf", "/b.pdf", {},
                                                                 "http://x/storage/v1/object/public/pdf-documents/%2E%2E/x", ann.id));
        await(annStore->deletePdf(id, ann.id));
        QCOMPARE(one("select count(*) from public.pdf_documents where id = $1::uuid", id), "0");
        QCOMPARE(chunkRows(id), 0);
    }

    void manyChunksInOneInsert()
    {
        QString text;
        // At about 800 new characters per chunk, 1,600,000 characters give about 2,000 chunks. The
        // bound of 1990 leaves some room for cuts that fall at spaces.
        for (int i = 0; text.size() < 1'600'000; ++i)
            text += QStringLiteral("w%1 ").arg(i % 997);
        const QString id = store(*annStore, text, ann.id);
        QVERIFY(chunkRows(id) >= 1990);
        // The recorded count must equal the rows present, so a batch that was stored in part would
        // fail here.
        QCOMPARE(column(id, "chunks_count").toInt(), chunkRows(id));
    }
};

// Nothing here draws a window, so the event loop of a QCoreApplication is enough for the awaited
// tasks.
QTEST_GUILESS_MAIN(PdfStoreTest)
#include "pdf_store_test.moc"
