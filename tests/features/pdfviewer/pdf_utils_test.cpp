// PDF parsing through the document-parse fake: the fixed file part, a file
// without data, a failed status, and the text with its filter summary.

#include "backend/auth/auth_client.h"
#include "core/error.h"
#include "features/pdfviewer/utils/pdf_utils.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_document_parse.h"
#include "support/widgets/await.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using pdfviewer::PdfUtils;
using testing::await;
using testing::errorOf;

namespace {
// The harness hands this key out as the UPSTAGE_API_KEY secret and the fake parser is built with
// it, so both sides must keep using this one constant.
const QByteArray upstageKey = "up-test-key";

// Puts the same string into markdown and text, so a test built on it does not depend on which of
// the two the extraction reads.
QJsonObject element(const QString& category, int page, const QString& markdown)
{
    return QJsonObject{{"category", category}, {"page", page}, {"content", QJsonObject{{"markdown", markdown}, {"text", markdown}}}};
}
} // namespace

// One harness, fake parser and signed-in client serve the whole class. The client is declared
// last, so it is destroyed before the parser and the harness it was set up with.
class PdfUtilsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::FakeDocumentParse> parser;
    std::unique_ptr<backend::BackendClient> client;

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{QStringLiteral("UPSTAGE_API_KEY"), Secret(QString::fromLatin1(upstageKey))}};
        harness = std::make_unique<testing::BackendHarness>(options);
        parser = std::make_unique<testing::FakeDocumentParse>(upstageKey);
        // The address is known once the fake exists, so the variable is set after the parser is
        // built and before the first parse call.
        qputenv("UPSTAGE_BASE_URL", parser->baseUrl().toUtf8());
        const testing::TestUser ann = harness->createUser(QStringLiteral("ann@example.com"));
        client = harness->signedInClient(ann);
    }
    void init()
    {
        parser->reset();
        // The failures test takes an empty request list as proof that nothing was sent, which
        // holds only if requests from earlier tests are dropped here.
        parser->clearRequests();
    }

    // Whatever the picked name, the part is "document.pdf" as a PDF, from bytes or from a path.
    void filePartIsFixed()
    {
        parser->setElements(QJsonArray{element("paragraph", 1, "본문")});
        await(PdfUtils::callUpstageDocumentParse(*client, platform::PickedFile::fromBytes("scan.PDF", "%PDF bytes")));
        QCOMPARE(parser->lastPart("document")->fileName, std::optional<QString>("document.pdf"));
        QCOMPARE(parser->lastPart("document")->contentType, QByteArray("application/pdf"));
        QCOMPARE(parser->lastPart("document")->body, QByteArray("%PDF bytes"));

        // Second half of the case: the bytes now come from a file on disk with a non-ASCII name
        // and a mixed-case extension.
        QTemporaryDir dir;
        const QString path = dir.filePath("보고서.Pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF on disk");
        file.close();
        const OrderedJson result = await(PdfUtils::callUpstageDocumentParse(*client, platform::PickedFile::fromPath(path)));
        QCOMPARE(parser->lastPart("document")->fileName, std::optional<QString>("document.pdf"));
        QCOMPARE(parser->lastPart("document")->body, QByteArray("%PDF on disk"));
        QCOMPARE(PdfUtils::extractTextFromAnalysisResult(result), std::optional<QString>("(page: 1) 본문"));
    }

    void failures()
    {
        // This file has a name but neither bytes nor a path, so the call must fail before a
        // request goes out.
        QCOMPARE(errorOf(PdfUtils::callUpstageDocumentParse(*client, platform::PickedFile{.name = "a.pdf"})),
                 "파일 데이터를 읽을 수 없습니다");
        QVERIFY(parser->requests().isEmpty());

        parser->failWith(500);
        QCOMPARE(errorOf(PdfUtils::callUpstageDocumentParse(*client, platform::PickedFile::fromBytes("a.pdf", "x"))),
                 "Upstage API 호출 실패: 500");
    }

    void textAndFilterSummary()
    {
        QJsonArray elements;
        // Integer division puts paragraphs 0 to 3 on page 1 and 4 to 6 on page 2.
        for (int i = 0; i < 7; ++i)
            elements.append(element("paragraph", 1 + i / 4, QStringLiteral("문단 %1").arg(i)));
        // Seven paragraphs and three figures make the ten elements, three of them excluded, that
        // the summary reports.
        for (int i = 0; i < 3; ++i)
            elements.append(element("figure", 2, "그림"));
        const OrderedJson result = OrderedJson::fromJsonText(QJsonDocument(QJsonObject{{"elements", elements}}).toJson());
        const std::optional<QString> text = PdfUtils::extractTextFromAnalysisResult(result);
        QVERIFY(text);
        QVERIFY(text->startsWith("(page: 1) 문단 0\n\n(page: 1) 문단 1"));
        QVERIFY(!text->contains("그림"));
        QCOMPARE(PdfUtils::filterSummary(result), "✅ elements 필터링 완료: 10개 중 3개 차트 제외");
        // A result without elements gives no value at all, not an empty string.
        QVERIFY(!PdfUtils::extractTextFromAnalysisResult(OrderedJson::fromJsonText(QByteArray("{}"))));
    }
};

QTEST_GUILESS_MAIN(PdfUtilsTest)
#include "pdf_utils_test.moc"
