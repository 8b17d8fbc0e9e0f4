// Bringing a picked file into a space against the devserver and loopback fakes
// of the document-parse API, the spreadsheet service and the embeddings: the
// requests as sent, where the file lands, the row it leaves, and every failure
// leaving one stored object and one "error" row.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/storage/storage_client.h"
#include "common/knowledge/document_parse_client.h"
#include "common/knowledge/embedding_service.h"
#include "common/knowledge/space_vector_store_service.h"
#include "core/error.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/service/supabase_document_processor.h"
#include "platform/http/http_call.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_document_parse.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/fakes/fake_spreadsheet_service.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using common::knowledge::DocumentParseClient;
using command::SupabaseDocumentProcessor;
using platform::PickedFile;
using testing::await;
using testing::errorOf;

namespace {
const QString password = QStringLiteral("password-123");
// Each key goes both to the harness as a secret and to its fake, so a fake can tell whether the
// request brought the right one.
const QByteArray openAiKey = "sk-test-embeddings";
const QByteArray upstageKey = "up-test-document-parse";

// One element in the shape of the parse API's answer: a category, a page number, and the content
// in two forms, of which the tests may leave the plain text empty.
QJsonObject element(const char* category, int page, const QString& markdown, const QString& text = {})
{
    return QJsonObject{{"category", category}, {"page", page}, {"content", QJsonObject{{"markdown", markdown}, {"text", text}}}};
}
} // namespace

// The harness, the fakes and the processor are built once, and init() puts the fakes back before
// each test or row. The database and the storage are not emptied in between, so tests use file
// names of their own and compare object counts before and after a call. Members are destroyed in
// reverse order, so the processor and the client go before the servers they talk to.
class DocumentProcessorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::FakeOpenAiCompatible> openai;
    std::unique_ptr<testing::FakeDocumentParse> parser;
    std::unique_ptr<testing::FakeSpreadsheetService> sheets;
    std::unique_ptr<backend::BackendClient> client;
    std::shared_ptr<common::knowledge::SpaceVectorStoreService> store;
    std::unique_ptr<SupabaseDocumentProcessor> processor;
    // The space's row id, and the folder under which the user's objects lie in the bucket.
    QString space, storage;

    // Counts what has gathered under the user's folder over the whole run, so only the difference
    // between two calls means something.
    int objectCount()
    {
        return harness->sql(QStringLiteral("select count(*) from storage.objects where bucket_id = 'space_files' and name like $1 || '/%'"),
                            {storage})
            .text(0, 0)
            .toInt();
    }
    // status and chunks_count of every row of the name, oldest first.
    QStringList rowsOf(const QString& fileName)
    {
        // Each row becomes one string such as "processed/1/docx": status, chunk count, extension.
        // Comparing with a list of one string therefore also proves that no second row was left
        // under that name.
        const auto r = harness->sql(QStringLiteral("select status || '/' || chunks_count || '/' || file_ext from public.space_files "
                                                   "where space_id = $1::uuid and file_name = $2 order by created_at"),
                                    {space, fileName});
        QStringList rows;
        for (int i = 0; i < r.rows(); ++i)
            rows.append(r.text(i, 0));
        return rows;
    }
    // Runs the whole path of a file and returns its file id. `statuses` may be null, and the
    // messages are then dropped; the call is awaited here, so the caller's list outlives the
    // callback.
    QString process(const PickedFile& file, QStringList* statuses = nullptr)
    {
        return await(processor->processDocumentWithUpstage(file, [statuses](const QString& s) {
            if (statuses)
                statuses->append(s);
        }, space));
    }

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        // The secret names are those under which the server side holds the keys; the client is
        // never handed a key in this test.
        options.secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))},
                           {QStringLiteral("UPSTAGE_API_KEY"), Secret(QString::fromLatin1(upstageKey))}};
        harness = std::make_unique<testing::BackendHarness>(options);
        openai = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        parser = std::make_unique<testing::FakeDocumentParse>(upstageKey);
        sheets = std::make_unique<testing::FakeSpreadsheetService>();
        // The fakes' addresses are known only once they exist, so the variables follow their
        // construction. The parse address is read anew for each call, which parseClientAnswers
        // relies on when it swaps it midway.
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        qputenv("UPSTAGE_BASE_URL", parser->baseUrl().toUtf8());
        const testing::TestUser ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        client = harness->anonClient();
        // Signing in comes before the processor is built on this client, so that its calls are
        // made as ann, who owns the space.
        await(client->auth().signInWithPassword(ann.email, Secret(password)));
        // The same string stands in the space's row, in the processor and in objectCount(); if
        // they differed, the counts would look in the wrong folder.
        storage = QStringLiteral("user_%1_1").arg(ann.id);
        space = harness->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('s', $1, $2::uuid) returning id"),
                             {storage, ann.id})
                    .text(0, 0);
        store = std::make_shared<common::knowledge::SpaceVectorStoreService>(*client, std::make_shared<common::knowledge::EmbeddingService>());
        // The spreadsheet address is given with a slash at its end, and the requests must still
        // arrive at exactly "/parse/text-only".
        processor = std::make_unique<SupabaseDocumentProcessor>(std::make_shared<command::SpacesRepository>(*client),
                                                                 DocumentParseClient(*client), storage, store, sheets->baseUrl() + "/");
    }
    // Qt Test runs this before each test function and each data row, so a fault set in one row is
    // not carried into the next through the fakes' settings.
    void init()
    {
        parser->reset();
        sheets->reset();
        openai->clearRequests();
        openai->setReply({});
        // The stalled row cuts this to 300 milliseconds. Left that short, it could make a slow but
        // sound answer in a later test count as a failure.
        processor->documentParser().startTimeout = std::chrono::seconds(120);
    }

    // The form as the API expects it, the object at "<storage id>/<file id>",
    // the row "processed" with its count; a file on disk goes the same way.
    void documentGoesToTheParseApi()
    {
        // The content need not be a real document: the name decides the type, and the bytes serve
        // only to be compared on the wire and in storage.
        const QByteArray bytes = "PK\x03\x04 docx bytes";
        QStringList statuses;
        const QString fileId = process(PickedFile::fromBytes("분기 보고서.docx", bytes), &statuses);

        // value(0) yields an empty request when none was sent, so a missing call shows as a failed
        // comparison and not as an index out of range.
        const testing::RecordedRequest sent = parser->requestsTo(testing::FakeDocumentParse::path).value(0);
        QCOMPARE(sent.header("Authorization"), "Bearer " + upstageKey);
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("Accept-Charset"), QByteArray("utf-8"));
        QStringList names;
        // A file part is written as name=file name and any other part as name=body, which lets one
        // list check the fields, their values and their order.
        for (const devserver::FormPart& part : parser->lastForm())
            names.append(part.name + "=" + (part.fileName ? *part.fileName : QString::fromUtf8(part.body)));
        // The user's own file name does not go out: only its extension is kept, behind the fixed
        // word "document".
        QCOMPARE(names, (QStringList{"document=document.docx", "ocr=force", "base64_encoding=['table']", "model=document-parse",
                                     "output_formats=['text', 'markdown']"}));
        QCOMPARE(parser->lastPart("document")->contentType,
                 QByteArray("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
        QCOMPARE(parser->lastPart("document")->body, bytes);

        // The object is named by the file id, not by the file's name, and holds the picked bytes
        // rather than the extracted text.
        QCOMPARE(await(client->storage().from("space_files").download(storage + "/" + fileId)), bytes);
        QCOMPARE(rowsOf("분기 보고서.docx"), QStringList{"processed/1/docx"});
        const QString chunk = harness->sql(QStringLiteral("select content from public.space_documents where file_id = $1"), {fileId}).text(0, 0);
        // Each piece of the text carries its own page mark, and a blank line separates the pieces.
        QVERIFY2(chunk.startsWith("(page: 1) # 분기 보고서\n\n(page: 1) 매출은"), qPrintable(chunk));
        // The texts of the skipped kinds must be gone before the chunk is stored, since they would
        // otherwise be embedded with the rest.
        QVERIFY(!chunk.contains("chart data") && !chunk.contains("figure caption") && !chunk.contains("2 / 2"));
        // Extraction comes before the upload and embedding after it. Only the first three messages
        // and the last are fixed; others may come between them.
        QCOMPARE(statuses.mid(0, 3), (QStringList{"문서 텍스트 추출 중... - 분기 보고서.docx", "Storage 업로드 중... - 분기 보고서.docx",
                                                  "문서 임베딩 생성 중... - 분기 보고서.docx"}));
        QCOMPARE(statuses.last(), QStringLiteral("처리 완료!"));

        QTemporaryDir dir;
        const QString path = dir.filePath("scan.PDF");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7 on disk");
        // Closing writes out the buffered bytes, which the processor then reads through the path.
        file.close();
        process(PickedFile::fromPath(path));
        // The extension keeps its capitals in the sent name and in the row, while the content type
        // is found without regard to case.
        QCOMPARE(parser->lastPart("document")->fileName, std::optional<QString>("document.PDF"));
        QCOMPARE(parser->lastPart("document")->contentType, QByteArray("application/pdf"));
        QCOMPARE(parser->lastPart("document")->body, QByteArray("%PDF-1.7 on disk"));
        QCOMPARE(rowsOf("scan.PDF"), QStringList{"processed/1/PDF"});
    }

    void spreadsheetGoesToItsService()
    {
        // The capitals show that the choice of service ignores case, though the row below keeps
        // "XLSX" as written.
        process(PickedFile::fromBytes("Report.XLSX", "xlsx bytes"));
        // Holds because init() has cleared the parser's requests from earlier tests.
        QVERIFY(parser->requests().isEmpty());
        QCOMPARE(sheets->requestsTo("/parse/text-only").size(), 1);
        QCOMPARE(sheets->requestsTo("/parse/text-only")[0].header("Accept"), QByteArray("application/json"));
        // Unlike the parse API, this service gets the file's real name.
        QCOMPARE(sheets->lastFile()->fileName, std::optional<QString>("Report.XLSX"));
        QCOMPARE(sheets->lastFile()->contentType, QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        QCOMPARE(rowsOf("Report.XLSX"), QStringList{"processed/1/XLSX"});

        // A quote in a name cannot end the part's header early.
        process(PickedFile::fromBytes("a\"; name=\"x.xls", "xls"));
        // Written out raw, the name's first quote would close the file name and the rest would
        // read as a second name field. Each quote is sent as %22 instead, so the part is still
        // called "file" and the whole name arrives as one value.
        QCOMPARE(sheets->lastFile()->name, QStringLiteral("file"));
        QCOMPARE(sheets->lastFile()->fileName, std::optional<QString>("a%22; name=%22x.xls"));
    }

    void onlyFiguresGiveAnErrorRow()
    {
        // All three kinds are left out of the text, so nothing remains although the parser
        // answered properly. That counts as an error, not as an empty success.
        parser->setElements({element("figure", 1, "![a](a.png)"), element("chart", 1, "| 1 |"), element("footer", 2, "2")});
        const int before = objectCount();
        const QString fileId = process(PickedFile::fromBytes("figures.pdf", "%PDF"));
        QCOMPARE(rowsOf("figures.pdf"), QStringList{"error/0/pdf"});
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from public.space_documents where file_id = $1"), {fileId}).text(0, 0),
                 QStringLiteral("0"));
        // The file itself is kept even though no text came out of it.
        QCOMPARE(objectCount(), before + 1);
        // With no text there is nothing to embed, so the service is not called at all.
        QCOMPARE(openai->requestsTo("/v1/embeddings").size(), 0);
    }

    // Before or after the upload, a failure stores the file once and leaves
    // one row, "error"; the caller gets that file's id.
    void failuresLeaveOneObjectAndOneErrorRow_data()
    {
        // `fault` picks the branch in the test below. The file names differ from row to row
        // because rowsOf() searches by name in a database that keeps the earlier rows.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault");
        QTest::newRow("parse answers 500") << "fails.pdf" << "parse500";
        QTest::newRow("parse never starts answering") << "stalls.docx" << "stall";
        QTest::newRow("spreadsheet success false") << "sheet.xls" << "sheetFalse";
        QTest::newRow("embeddings fail after the upload") << "late.txt" << "embeddings";
    }
    void failuresLeaveOneObjectAndOneErrorRow()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        if (fault == "parse500")
            parser->failWith(500);
        // The fake takes the request and never begins to answer, so only the start timeout can end
        // the call; at 300 milliseconds the row does not have to wait out the usual 120 seconds.
        if (fault == "stall") {
            parser->setStalled(true);
            processor->documentParser().startTimeout = std::chrono::milliseconds(300);
        }
        // Here the failure stands in the body, so the answer has to be read and not only its
        // status.
        if (fault == "sheetFalse")
            sheets->setAnswer(QJsonObject{{"success", false}});
        // The script answers any request with 500, so a repeated attempt would fail as well. By
        // then the file is already stored, which is why the count below guards against a second
        // upload.
        if (fault == "embeddings")
            openai->setScript([](const testing::RecordedRequest&) { return testing::ModelScript{.failStatus = 500}; });
        const int before = objectCount();
        // The failure does not reach the caller as an exception: process() returns an id here as
        // it does on success.
        const QString fileId = process(PickedFile::fromBytes(name, "bytes of " + name.toUtf8()));
        QCOMPARE(objectCount(), before + 1);
        QCOMPARE(await(client->storage().from("space_files").download(storage + "/" + fileId)), "bytes of " + name.toUtf8());
        // section('.', -1) takes what follows the last dot, so "fails.pdf" expects "error/0/pdf".
        QCOMPARE(rowsOf(name), QStringList{"error/0/" + name.section('.', -1)});
        // rowsOf() looks by name; this looks by the returned id, and so ties the row to the object
        // just downloaded.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from public.space_files where file_id = $1"), {fileId}).text(0, 0),
                 QStringLiteral("1"));
    }

    void spreadsheetErrors_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // With status 200 the message is the body's "error" as it stands, or a fixed text when
        // there is none. With another status it carries the code, followed by the body's "error"
        // or else by the status's standard phrase, as in the 500 row.
        QTest::newRow("success false") << QJsonObject{{"success", false}} << 200 << "알 수 없는 오류가 발생했습니다.";
        QTest::newRow("success false with error") << QJsonObject{{"success", false}, {"error", "시트 없음"}} << 200 << "시트 없음";
        QTest::newRow("422 with error") << QJsonObject{{"error", "bad file"}} << 422 << "Excel Parser API 오류 (422): bad file";
        QTest::newRow("500 without error") << QJsonObject{} << 500 << "Excel Parser API 오류 (500): Internal Server Error";
    }
    void spreadsheetErrors()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        sheets->setAnswer(body, status);
        // Calls the step on its own, because processDocumentWithUpstage() turns such an error into
        // a row and its text would not reach the test.
        QCOMPARE(errorOf(processor->callExcelParserService(PickedFile::fromBytes("e.xlsx", "x"))), message);
    }

    void parseClientAnswers()
    {
        DocumentParseClient direct(*client);
        // A name without a dot counts as its own extension: "notes" becomes "document.notes", with
        // the general binary type.
        const DocumentParseClient::Upload notes = DocumentParseClient::uploadFor(PickedFile::fromBytes("notes", "n"));
        QCOMPARE(notes.fileName, QStringLiteral("document.notes"));
        QCOMPARE(notes.contentType, QByteArray("application/octet-stream"));
        // An unknown extension is not taken for a document, while a known one is recognised in
        // capitals too.
        QVERIFY(!SupabaseDocumentProcessor::isDocumentFile(PickedFile::fromBytes("notes", "n")));
        QVERIFY(SupabaseDocumentProcessor::isDocumentFile(PickedFile::fromBytes("a.HWPX", "n")));

        // A body that is not UTF-8 is read in the charset its type names.
        parser->setRawAnswer("{\"elements\":[{\"category\":\"paragraph\",\"page\":1,\"content\":{\"text\":\"caf\xe9\"}}]}",
                             "application/json; charset=iso-8859-1");
        const OrderedJson latin = await(direct.parse(PickedFile::fromBytes("a.txt", "a"), notes));
        QCOMPARE(DocumentParseClient::extractTextFromAnalysisResult(latin), std::optional<QString>("(page: 1) café"));

        // Another status: its code in the text; the key the API echoes nowhere.
        testing::FakeDocumentParse other("another-key");
        // This fake expects a different key, so the stored one is refused with 401. The `direct`
        // client made earlier follows the new address without being rebuilt.
        qputenv("UPSTAGE_BASE_URL", other.baseUrl().toUtf8());
        // Kept outside the try block so that the address can be put back before any check. If
        // nothing is thrown, the message stays empty and the comparison fails.
        QString message;
        QByteArray body;
        try {
            await(direct.parse(PickedFile::fromBytes("a.txt", "a"), notes));
        } catch (const platform::HttpCallError& e) {
            message = e.message();
            body = e.body();
        }
        // Must come before the checks, since a failing one returns at once and would leave later
        // tests pointed at a server that is gone.
        qputenv("UPSTAGE_BASE_URL", parser->baseUrl().toUtf8());
        QCOMPARE(message, QStringLiteral("Upstage API 호출 실패: 401"));
        QVERIFY(body.contains("Invalid API key") && !body.contains(upstageKey));
    }

    void resultToText_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("text");
        // Markdown made only of spaces counts as missing, so the plain text is taken.
        QTest::newRow("blank markdown takes the text")
            << QByteArray(R"({"elements":[{"category":"paragraph","page":2,"content":{"markdown":"  ","text":"abc"}}]})")
            << "(page: 2) abc";
        // Each piece is trimmed before joining: " B\n" becomes "B", and the blank line between the
        // pieces comes from the join alone.
        QTest::newRow("two pieces, one blank line")
            << QByteArray(R"({"elements":[{"page":1,"content":{"markdown":"A"}},{"page":1,"content":{"markdown":" B\n"}}]})")
            << "(page: 1) A\n\n(page: 1) B";
        // The page number keeps its written form, 3.0 and not 3, which is why the result is read
        // as OrderedJson.
        QTest::newRow("page as written") << QByteArray(R"({"elements":[{"page":3.0,"content":{"text":"x"}}]})") << "(page: 3.0) x";
        // An element without content adds nothing, not even a page mark, and a category the code
        // does not know is kept rather than skipped.
        QTest::newRow("no content, unknown category")
            << QByteArray(R"({"elements":[{"category":"heading9","page":1},{"category":"heading9","page":1,"content":{"text":"t"}}]})")
            << "(page: 1) t";
        QTest::newRow("only skipped kinds") << QByteArray(R"({"elements":[{"category":"chart","content":{"text":"x"}}]})") << QString();
        // Content at the top level does not stand in for the missing elements.
        QTest::newRow("no elements") << QByteArray(R"({"content":{"text":"x"}})") << QString();
    }
    void resultToText()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, text);
        const std::optional<QString> got = DocumentParseClient::extractTextFromAnalysisResult(OrderedJson::fromJsonText(result));
        QCOMPARE(got.value_or(QString()), text);
        // value_or() above makes a missing result and an empty string look alike. This line tells
        // them apart: no text must come back as no value.
        QCOMPARE(got.has_value(), !text.isEmpty());
    }
};

// No widgets are used here, so a core application with its event loop is enough for the awaited
// calls.
QTEST_GUILESS_MAIN(DocumentProcessorTest)
#include "document_processor_test.moc"
