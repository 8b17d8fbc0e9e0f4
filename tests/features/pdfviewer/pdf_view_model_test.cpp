// The PDF processing view model over the window's backend client, the
// devserver and the OpenAI fake: the progress a run passes through, signed
// out, a failed upload and a failed store, and the list operations' user rule.

#include "backend/auth/auth_client.h"
#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using pdfviewer::PdfProcessingState;
using pdfviewer::PdfProcessingStatus;
using testing::await;
using testing::waitFor;

namespace {
// Used both to create the user and to sign in later, so the two must match.
const QString password = QStringLiteral("password-123");
const QByteArray openAiKey = "sk-test-view-model";

platform::PickedFile pdfFile(const QString& name) { return platform::PickedFile::fromBytes(name, "%PDF-1.4 test"); }
} // namespace

// Qt Test runs the slots in the order they are declared, and these tests lean on it. The
// signed-out case comes first, runPassesEveryStep signs ann in, and the two failure cases after it
// reuse that session, since nothing signs her out. Reordering the slots would change what they
// test.
class PdfViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::FakeOpenAiCompatible> openai;
    testing::TestUser ann;
    std::unique_ptr<testing::AppContainer> container;

    pdfviewer::PdfViewModel& model() { return container->notifier(pdfviewer::pdfViewModelProvider); }
    PdfProcessingState current() { return container->read(pdfviewer::pdfViewModelProvider); }
    // Counts stored objects by SQL on the harness, independently of the view model, so a refused
    // run can be shown to have left nothing behind.
    int objectCount() { return harness->sql("select count(*) from storage.objects").text(0, 0).toInt(); }
    // Waits until the auth state has settled on the wanted side. A state that is still loading or
    // has no value does not count as signed out; the provider must hold a user entry whose
    // presence equals the argument.
    bool signedIn(bool in)
    {
        return waitFor([&] {
            const auto auth = container->read(common::authStateProvider);
            const auto* user = auth.valueOrNull();
            return !auth.isLoading() && user && user->has_value() == in;
        });
    }

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))}};
        harness = std::make_unique<testing::BackendHarness>(options);
        openai = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        // The container is created after the app is connected and, in cleanupTestCase, dropped
        // before it is disconnected.
        QVERIFY(testing::connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        // Cuts the model's three waits to one millisecond each so the tests do not spend real time
        // in them.
        model().waits = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }
    void init()
    {
        // Replaces a failing reply left by an earlier test. Together with the state reset below,
        // it lets each test start from the same point although the container is shared.
        openai->setReply({});
        model().resetState();
    }

    void signedOutRefuses()
    {
        QVERIFY(signedIn(false));
        const std::optional<QString> id = await(model().processPdfToVectorStore("text", "a.pdf", "/a.pdf", pdfFile("a.pdf")));
        QVERIFY(!id);
        QCOMPARE(current().status, PdfProcessingStatus::error);
        QCOMPARE(current().errorMessage, QStringLiteral("로그인이 필요합니다"));
        // The refusal comes before the first step of a run, which would already have shown 0.1.
        QCOMPARE(current().progress, 0.0);
        QCOMPARE(objectCount(), 0);

        // The id is a well-formed UUID that belongs to no document made here.
        QVERIFY(!await(model().renamePdf("b.pdf", "00000000-0000-4000-8000-000000000000")));
        QVERIFY(!await(model().movePdfToFolder(std::nullopt, "00000000-0000-4000-8000-000000000000")));
        // Delete asks the backend, whose rules find nothing to delete.
        QVERIFY(!await(model().deletePdf("00000000-0000-4000-8000-000000000000")));
        QCOMPARE(current().errorMessage, QStringLiteral("로그인이 필요합니다")); // none of them touches the state
    }

    void runPassesEveryStep()
    {
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
        // The sign-in reaches the provider separately from the awaited call, so the run must not
        // start until the provider shows the user.
        QVERIFY(signedIn(true));
        QList<double> seen;
        QList<PdfProcessingStatus> statuses;
        // Declared after the two lists its callback captures by reference, so the lists outlive
        // it.
        const state::Subscription watching = container->listen(pdfviewer::pdfViewModelProvider, [&](const PdfProcessingState& s) {
            seen.append(s.progress);
            statuses.append(s.status);
        });
        QStringList paragraphs;
        // Gives paragraphs of 600, 480, 600 and 600 characters, large enough that no two end up
        // sharing a chunk.
        for (const char* word : {"alpha", "beta", "gamma", "delta"})
            paragraphs.append(QString::fromLatin1(word).repeated(120)); // 4 chunks of more than half a chunk each
        const std::optional<QString> id =
            await(model().processPdfToVectorStore(paragraphs.join("\n\n"), "four.pdf", "/four.pdf", pdfFile("four.pdf")));
        QVERIFY(id);
        // The drop from 0.8 to 0.65 is expected. After the first five steps the four chunks report
        // their own progress, which fits 0.6 + 0.2 * n / 4: 0.65, 0.7, 0.75 and 0.8 for n from 1
        // to 4. The end of the run then sets 1.0.
        QCOMPARE(seen, (QList<double>{0.1, 0.2, 0.4, 0.6, 0.8, 0.65, 0.7, 0.75, 0.8, 1.0}));
        QCOMPARE(statuses.first(), PdfProcessingStatus::uploading);
        QCOMPARE(statuses.last(), PdfProcessingStatus::completed);
        QCOMPARE(current().pdfId, id);
        QCOMPARE(current().message, QStringLiteral("처리 완료!"));
        QVERIFY(current().storageUrl->contains("/pdf-documents/" + ann.id + "/"));
        // One vector row per chunk, so the four paragraphs must leave four rows.
        QCOMPARE(harness->sql("select count(*) from public.pdf_vectors where pdf_id = $1::uuid", {*id}).text(0, 0), "4");

        QVERIFY(await(model().renamePdf("renamed.pdf", *id)));
        // No folder is a valid target for a move, not an error.
        QVERIFY(await(model().movePdfToFolder(std::nullopt, *id)));
        QCOMPARE(harness->sql("select file_name from public.pdf_documents where id = $1::uuid", {*id}).text(0, 0), "renamed.pdf");
        QVERIFY(await(model().deletePdf(*id)));
        QCOMPARE(harness->sql("select count(*) from public.pdf_documents where id = $1::uuid", {*id}).text(0, 0), "0");
    }

    void failedUploadStopsAtTheStart()
    {
        // Runs in the session opened by the previous test; signed out, it would stop at the login
        // message instead. The file has no bytes and no path, so the upload step itself fails.
        const std::optional<QString> id =
            await(model().processPdfToVectorStore("text", "x.pdf", "/x.pdf", platform::PickedFile{.name = "x.pdf"}));
        QVERIFY(!id);
        QCOMPARE(current().status, PdfProcessingStatus::error);
        QCOMPARE(current().message, QStringLiteral("처리 실패"));
        // Progress stays where the upload step had put it; an error does not set it back to zero.
        QCOMPARE(current().progress, 0.1);
        // The prefix appears twice because the upload error wraps the text of the read error.
        QCOMPARE(current().errorMessage, QStringLiteral("Exception: 파일 업로드 실패: Exception: 파일 데이터를 읽을 수 없습니다"));
        QVERIFY(!current().storageUrl);
    }

    void failedStoreKeepsTheUpload()
    {
        testing::ModelScript failing;
        failing.failStatus = 500;
        // The embedding request now gets a 500, which comes after the upload has succeeded.
        openai->setReply(failing);
        const std::optional<QString> id = await(model().processPdfToVectorStore("words", "y.pdf", "/y.pdf", pdfFile("y.pdf")));
        QVERIFY(!id);
        QCOMPARE(current().status, PdfProcessingStatus::error);
        QVERIFY(current().storageUrl);
        QVERIFY2(current().errorMessage->startsWith("Exception: 청크 1 임베딩 생성 실패: "), qPrintable(*current().errorMessage));
        // The row is found by file name because a failed run returns no id. It stays in the table,
        // marked as an error.
        QCOMPARE(harness->sql("select status from public.pdf_documents where file_name = 'y.pdf'").text(0, 0), "error");
    }
};

QTEST_MAIN(PdfViewModelTest)
#include "pdf_view_model_test.moc"
