// The source button's faces, headings, details line and animation, and the
// two reference panels: which pages get cards, what a card opens, and a note
// card's author and preview against the devserver.

#include "backend/auth/auth_client.h"
#include "common/sources/note_references_panel.h"
#include "common/sources/source_button.h"
#include "common/sources/url_references_panel.h"
#include "common/theme/app_theme.h"
#include "common/rich_text/delta_viewer.h"
#include "common/widgets/clamped_label.h"
#include "core/state/provider_container.h"
#include "features/notes/views/widgets/note_preview_dialog.h"
#include "features/notes/views/widgets/note_references.h"
#include "recording_url_opener.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace vantorel;
using common::SourceButton;
using common::ai::ChatResponse;
using common::ai::ProgressInfo;
using common::ai::UrlInfo;

namespace {
const QString kPassword = QStringLiteral("password-123");

// An empty object leaves the details unset, so a step without details differs from one whose
// details hold no usable key.
ProgressInfo step(const QString& action, const QJsonObject& details = {})
{
    ProgressInfo p{action, QStringLiteral("d"), std::nullopt};
    if (!details.isEmpty())
        p.details = details;
    return p;
}

// Visibility is judged relative to the window, so a hidden ancestor below it counts but an unshown
// window does not. The name is returned once per match, which lets callers count widgets.
QStringList shown(const QWidget* root, const QString& name)
{
    QStringList out;
    for (auto* w : root->findChildren<QWidget*>(name))
        if (w->isVisibleTo(root->window()))
            out << w->objectName();
    return out;
}

// Titles follow findChildren order, which the panel test compares as display order. A card without
// a cardTitle label would crash here, so the panel must give one to each card.
QStringList cardTitles(const QWidget* panel)
{
    QStringList titles;
    for (auto* card : panel->findChildren<QWidget*>(QStringLiteral("urlReferenceCard")))
        titles << card->findChild<common::ClampedLabel*>(QStringLiteral("cardTitle"))->text();
    return titles;
}
} // namespace

// Each test gets a fresh window with a horizontal layout, and the widgets under test are added to
// it. Qt's parent ownership then lets cleanup() free them all by resetting that one pointer, even
// when a check has returned early.
class SourcePanelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    SourceButton* button(SourceButton::Fields fields)
    {
        auto* b = new SourceButton(std::move(fields), window.get());
        window->layout()->addWidget(b);
        window->show();
        return b;
    }

private slots:
    void initTestCase() { common::applyAppTheme(*qApp); }
    void init()
    {
        window = std::make_unique<QWidget>();
        // Constructing the layout with the window as parent installs it, so the pointer need not
        // be kept; the tests reach it through window->layout().
        new QHBoxLayout(window.get());
        window->resize(600, 200);
    }
    void cleanup() { window.reset(); }

    void faces_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("web");
        QTest::addColumn<int>("face");
        QTest::addColumn<QString>("visible");
        // Loading is decided first: the web flag picks between progress and burst only while
        // loading, and the "done" row shows that a finished web search still gets the pill.
        QTest::newRow("web search") << true << true << int(SourceButton::Face::progress) << "progressHeading";
        QTest::newRow("loading") << true << false << int(SourceButton::Face::burst) << "sourceBurst";
        QTest::newRow("done") << false << true << int(SourceButton::Face::pill) << "sourcePill";
        QTest::newRow("done, no web") << false << false << int(SourceButton::Face::pill) << "sourcePill";
    }
    void faces()
    {
        QFETCH(bool, loading);
        QFETCH(bool, web);
        QFETCH(int, face);
        QFETCH(QString, visible);
        int taps = 0;
        SourceButton* b = button({.onTap = [&] { ++taps; }, .isLoading = loading, .isWebSearch = web});
        QCOMPARE(int(b->face()), face);
        QVERIFY(!shown(b, visible).isEmpty());
        // sourceBurst is left out of this loop, so the test makes no claim about bursts on the
        // progress or pill faces.
        for (const QString other : {"progressHeading", "sourcePill"})
            if (other != visible)
                QVERIFY(shown(b, other).isEmpty());
        if (face == int(SourceButton::Face::burst))
            QCOMPARE(shown(b, "sourceBurst").size(), 1); // the 36-pixel one alone
        if (face == int(SourceButton::Face::pill)) {
            testing::click(testing::findChild<QWidget>(b, "sourcePill"));
            QCOMPARE(taps, 1);
            QCOMPARE(b->sizeHint().height(), 36);
        }
    }

    void headings_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("details");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("detailsLine");
        QTest::newRow("no progress") << QString() << QJsonObject() << "AI가 응답을 준비하고 있습니다" << "";
        // The first two queries are listed and the rest only counted: three queries leave 3 - 2 =
        // 1 for the "외 1개" suffix. The extract row shows just the number of urls.
        QTest::newRow("web search") << "web_search" << QJsonObject{{"queries", QJsonArray{"서울 날씨", "b", "c"}}}
                                    << "🔍 웹에서 정보를 검색하고 있습니다" << "검색어: 서울 날씨, b 외 1개";
        QTest::newRow("extract") << "extract_content" << QJsonObject{{"urls", QJsonArray{"u1", "u2"}}}
                                 << "📄 상세한 내용을 확인하고 있습니다" << "추출 대상: 2개 사이트";
        // Details are present here but hold neither queries nor urls, so the details line must
        // stay empty; the unlisted action falls back to the general heading.
        QTest::newRow("other, no details") << "ranking" << QJsonObject{{"other", true}} << "🔄 처리 중입니다" << "";
    }
    void headings()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, details);
        QFETCH(QString, heading);
        QFETCH(QString, detailsLine);
        std::optional<ProgressInfo> progress;
        if (!action.isEmpty())
            progress = step(action, details);
        SourceButton* b = button({.isLoading = true, .isWebSearch = true, .progress = progress, .color = QColor(Qt::red)});
        QCOMPARE(testing::findChild<QWidget>(b, "progressHeading")->accessibleName(), heading);
        auto* line = testing::findChild<common::ClampedLabel>(b, "progressDetails");
        // The label exists even with nothing to say and is hidden instead, so it can be looked up
        // in each row.
        QCOMPARE(line->isVisibleTo(window.get()), !detailsLine.isEmpty());
        QCOMPARE(line->text(), detailsLine);
        if (!detailsLine.isEmpty())
            QVERIFY(qAbs(line->palette().color(QPalette::WindowText).alphaF() - 0.8) < 0.01);
        if (action == QLatin1String("web_search")) {
            QTest::qWait(700); // mid-animation
            testing::saveScreenshot(window.get(), QStringLiteral("source_button_progress"));
        }
    }

    void animation()
    {
        SourceButton* b = button({.isLoading = true});
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(b->isAnimating());
        // The value depends on elapsed time, so the test polls until it passes 0.2 instead of
        // expecting an exact figure after a fixed delay.
        QVERIFY(testing::waitFor([&] { return b->animationValue() > 0.2; }));
        testing::saveScreenshot(window.get(), QStringLiteral("source_burst"));
        // Setting new fields must take effect at once: the checks below run without returning to
        // the event loop, and the value must be back at 0, not frozen where it stopped. Loading
        // again restarts the same button.
        b->setFields({.isLoading = false});
        QVERIFY(!b->isAnimating());
        QCOMPARE(b->animationValue(), 0.0);
        QCOMPARE(b->face(), SourceButton::Face::pill);
        b->setFields({.isLoading = true});
        QVERIFY(b->isAnimating());
        QCOMPARE(b->face(), SourceButton::Face::burst);

        // The burst's pieces: a growing dot first, then a line that runs out to 12.
        QCOMPARE(common::RayBurst::pieceAt(0, 0.0).dot, 2.0);
        // Piece 0 grows from 2 to 6 within the first 0.05 of the cycle. Piece 1 has size 2 at 0.5,
        // the size piece 0 has at 0.0, so the pieces do not run in step.
        QCOMPARE(common::RayBurst::pieceAt(0, 0.05).dot, 6.0);
        QCOMPARE(common::RayBurst::pieceAt(1, 0.5).dot, 2.0);
        // Sampled just before the end of the cycle, where the line spans nearly 6 to 12, hence the
        // 0.01 tolerance.
        const auto line = common::RayBurst::pieceAt(0, 0.999);
        QVERIFY(line.dot == 0 && qAbs(line.to - 12) < 0.01 && qAbs(line.from - 6) < 0.01);
        // At 0.12 the dot is already gone but the line has no length yet, so nothing of this piece
        // is drawn out; 1e-9 allows for floating-point error.
        const auto still = common::RayBurst::pieceAt(0, 0.12);
        QVERIFY(still.dot == 0 && still.to <= still.from + 1e-9);
    }

    // The burst animates only while it can be seen.
    void animationWhileHidden()
    {
        SourceButton* b = button({.isLoading = true});
        QVERIFY(b->isAnimating());
        // Hiding the window changes no field of the button, so it is still loading and must resume
        // by itself when shown again. Both checks are immediate, with no wait for events.
        window->hide();
        QVERIFY(!b->isAnimating());
        window->show();
        QVERIFY(b->isAnimating());
    }

    void urlPanel()
    {
        // The opener is not handed to the panel, so it has to exist before the cards are clicked
        // for their urls to be recorded.
        RecordingUrlOpener opener;
        int closed = 0;
        ChatResponse response;
        // Of these five pages two get cards: the title "Error", the empty title and the empty url
        // each rule one out. The javascript url keeps its card, because the scheme matters only
        // when the card is clicked.
        response.referencedUrls = {{"첫 출처", "https://a.example/1", "요약"},   {"Error", "https://b.example", "x"},
                                   {"", "https://c.example", "x"},             {"제목만", "", "x"},
                                   {"스크립트", "javascript:alert(1)", "ERROR"}};
        // Forty repeats of a four-character group add 160 characters, enough to overflow the three
        // lines a snippet may show.
        response.searchResultUrls = {{"검색 결과 하나", "https://d.example/q", "긴 요약 " + QString("가나다 ").repeated(40)}};
        auto* panel = new common::UrlReferencesPanel(response, [&] { ++closed; });
        // The panel is created without a parent; adding it to the layout hands it to the window,
        // which then owns it.
        window->layout()->addWidget(panel);
        window->resize(testing::shotWindowSize());
        window->show();
        QCOMPARE(panel->width(), 300);
        QCOMPARE(testing::visibleLabelTexts(panel, "sectionHeading"), (QStringList{"인용된 출처", "검색 결과"}));
        QCOMPARE(cardTitles(panel), (QStringList{"첫 출처", "스크립트", "검색 결과 하나"}));
        const auto cards = panel->findChildren<QWidget*>(QStringLiteral("urlReferenceCard"));
        QCOMPARE(cards[1]->findChildren<QWidget*>(QStringLiteral("cardSnippet")).size(), 0); // "ERROR" snippet
        // Line breaking depends on the final width, so the test waits for the layout to settle on
        // three lines before looking for the ellipsis (U+2026) on the last one.
        QVERIFY(testing::waitFor([&] { return cards[2]->findChild<common::ClampedLabel*>("cardSnippet")->shownLines().size() == 3; }));
        QVERIFY(cards[2]->findChild<common::ClampedLabel*>("cardSnippet")->shownLines().last().endsWith(QChar(0x2026)));
        testing::saveScreenshot(window.get(), QStringLiteral("url_references_panel"));

        testing::click(cards[0]);
        testing::click(cards[1]); // refused: only logged
        // One recorded url after two clicks proves that the first card opened its page and the
        // second opened nothing.
        QCOMPARE(opener.opened, (QList<QUrl>{QUrl("https://a.example/1")}));
        testing::click(testing::findChild<QWidget>(panel, "closeButton"));
        QCOMPARE(closed, 1);

        // Only error pages: the heading without cards; no pages: the header alone.
        auto* errorsOnly = new common::UrlReferencesPanel({{{"error", "https://e.example", ""}}, {}}, {}, window.get());
        // The heading depends on the list as received, the cards on what survives filtering: one
        // error page gives one heading and no cards, and the empty search list adds no second
        // heading.
        QCOMPARE(errorsOnly->findChildren<QWidget*>("sectionHeading").size(), 1);
        QVERIFY(cardTitles(errorsOnly).isEmpty());
        auto* empty = new common::UrlReferencesPanel({}, {}, window.get());
        QVERIFY(empty->findChildren<QWidget*>("sectionHeading").isEmpty());
    }

    void contentPreview_data()
    {
        QTest::addColumn<QJsonArray>("content");
        QTest::addColumn<QString>("preview");
        // Inserts are joined with no separator, so "둘" and "째 줄" become "둘째 줄". The run of three
        // newlines collapses to one space, and the trailing newline is trimmed.
        QTest::newRow("texts joined") << QJsonArray{QJsonObject{{"insert", "첫 줄\n\n\n둘"}}, QJsonObject{{"insert", "째 줄\n"}}}
                                      << "첫 줄 둘째 줄";
        // An image insert is an object rather than a string and adds no text; the newline left
        // over is trimmed away, giving an empty preview.
        QTest::newRow("image only") << QJsonArray{QJsonObject{{"insert", QJsonObject{{"image", "https://x/y.png"}}}},
                                                  QJsonObject{{"insert", "\n"}}}
                                    << "";
        // An element that is not an operation object must yield an empty preview rather than fail.
        QTest::newRow("unreadable") << QJsonArray{QJsonValue(5)} << "";
    }
    void contentPreview()
    {
        QFETCH(QJsonArray, content);
        QFETCH(QString, preview);
        QCOMPARE(common::NoteReferencesPanel::contentPreview(content), preview);
    }

    // A note card shows its author from the profile and opens that note's preview.
    void notePanel()
    {
        testing::BackendHarness harness;
        const testing::TestUser ann = harness.createUser(QStringLiteral("ann@example.com"), kPassword);
        // This row supplies the user_name that the card later shows as author, so it has to exist
        // before the panel reads the profile.
        harness.sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '앤')"), {ann.id, ann.email});
        const QString content = QStringLiteral(R"([{"insert":"회의 메모\n오늘의 결정 사항\n"}])");
        const QString noteId = harness.sql(QStringLiteral("insert into notes (title, content, creator_id, likes_count) "
                                                          "values ('회의 메모', $2::jsonb, $1, 4) returning id"),
                                           {ann.id, content})
                                   .text(0, 0);
        // The app connection must be up before appClient() is used, and sign-in must finish before
        // the panel starts reading profiles.
        QVERIFY(testing::connectApp(harness));
        testing::await(testing::appClient().auth().signInWithPassword(ann.email, Secret(kPassword)));
        testing::AppContainer container;

        notes::NoteReference note{noteId, QStringLiteral("회의 메모"), QJsonDocument::fromJson(content.toUtf8()).array(), ann.id,
                                  QDateTime(QDate(2026, 3, 4), QTime(10, 0)), 4};
        // A copy that differs in id, title and creator, so both cards share content and only the
        // author lookup separates them.
        notes::NoteReference missingAuthor = note;
        missingAuthor.id = QStringLiteral("00000000-0000-0000-0000-000000000000");
        missingAuthor.title = QStringLiteral("작성자 없음");
        missingAuthor.creatorId = QStringLiteral("not-an-id"); // the profile read fails
        int closed = 0;
        auto* panel = notes::noteReferencesPanel(container, {note, missingAuthor}, [&] { ++closed; });
        window->layout()->addWidget(panel);
        window->resize(testing::shotWindowSize());
        window->show();
        const auto cards = panel->findChildren<QWidget*>(QStringLiteral("noteReferenceCard"));
        QCOMPARE(cards.size(), 2);
        // Likes, date and preview come from the note passed in and are checked at once; the author
        // lines need a backend answer and are polled below.
        QCOMPARE(testing::visibleLabelTexts(cards[0], "likesCount"), QStringList{"4"});
        QCOMPARE(testing::visibleLabelTexts(cards[0], "createdDate"), QStringList{"2026-03-04"});
        QCOMPARE(cards[0]->findChild<common::ClampedLabel*>("contentPreview")->text(), QStringLiteral("회의 메모 오늘의 결정 사항"));
        QVERIFY(testing::waitFor([&] { return testing::visibleLabelTexts(cards[0], "authorName") == QStringList{"앤"}; }));
        // A failed author read affects only its own card: the card stays in the panel and shows an
        // error in place of the name.
        QVERIFY(testing::waitFor([&] { return !testing::visibleLabelTexts(cards[1], "authorError").isEmpty(); }));
        testing::saveScreenshot(window.get(), QStringLiteral("note_references_panel"));

        testing::click(cards[0]);
        notes::NotePreviewDialog* preview = nullptr;
        // The dialog can appear before its viewer does, so the predicate waits for both and stores
        // the pointer for the checks that follow.
        QVERIFY(testing::waitFor([&] {
            preview = window->findChild<notes::NotePreviewDialog*>();
            return preview && preview->viewer();
        }));
        QVERIFY(preview->viewer()->plainText().contains(QStringLiteral("오늘의 결정 사항")));
        preview->close();
        testing::click(testing::findChild<QWidget>(panel, "closeButton"));
        QCOMPARE(closed, 1);
        // The widgets go first, while the container they were built with and the backend session
        // still exist; only then does the test sign out and disconnect. The later reset in
        // cleanup() finds a null pointer and does nothing.
        window.reset();
        testing::await(testing::appClient().auth().signOut());
        testing::disconnectApp();
    }
};

// Supplies main() with a QApplication, which widgets need before they can be created and which
// initTestCase() themes through qApp.
QTEST_MAIN(SourcePanelsTest)
#include "source_panels_test.moc"
