// searchNotes against the in-process devserver: the coarse query by keyword
// (with its wildcards escaped and its marks kept inside the pattern), the
// fall-back to every readable note, the local tests and the ranking, and an
// empty answer when the backend fails.

#include "backend/backend_client.h"
#include "features/notes/repositories/note_repository.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

class NoteSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<backend::BackendClient> annClient, bobClient;
    std::unique_ptr<NoteRepository> annRepo;

    void add(NoteRepository& repo, const TestUser& owner, const QString& title, const QJsonArray& content,
             SharingType sharing = SharingType::Private)
    {
        NoteModel n;
        n.title = title;
        n.content = content;
        n.creatorId = owner.id;
        n.createdAt = QDateTime::currentDateTime();
        n.sharingType = sharing;
        n.isShared = n.canFork = sharing == SharingType::Public;
        QVERIFY(await(repo.insertNote(n)).has_value());
    }
    static QJsonArray text(const QString& s) { return QJsonArray{QJsonObject{{QStringLiteral("insert"), s}}}; }

private slots:
    void initTestCase()
    {
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        annClient = harness->userClient(ann);
        bobClient = harness->userClient(bob);
        annRepo = std::make_unique<NoteRepository>(*annClient);
        NoteRepository bobRepo(*bobClient);

        add(*annRepo, ann, QStringLiteral("Plan A"), text(QStringLiteral("budget review\n")));
        add(*annRepo, ann, QStringLiteral("Plan B"), text(QStringLiteral("hiring\n")));
        add(*annRepo, ann, QStringLiteral("회의록"), text(QStringLiteral("오늘 회의\n")));
        add(*annRepo, ann, QStringLiteral("회의, 록 정리"), text(QStringLiteral("x\n")));
        add(*annRepo, ann, QStringLiteral("a_b notes"), text(QStringLiteral("y\n")));
        add(*annRepo, ann, QStringLiteral("axb notes"), text(QStringLiteral("z\n")));
        add(*annRepo, ann, QStringLiteral("사진"),
            QJsonArray{QJsonObject{{QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), QStringLiteral("http://x/p.png")}}}}});
        add(bobRepo, bob, QStringLiteral("Plan secret"), text(QStringLiteral("bob's private plan\n")));
        add(bobRepo, bob, QStringLiteral("Plan public"), text(QStringLiteral("bob's public plan\n")), SharingType::Public);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("titles"); // best first; a trailing "*" entry: any order after the listed ones

        QTest::newRow("word, ranked by the question") << QStringLiteral("plan") << QStringLiteral("plan a")
            << QStringList{QStringLiteral("Plan A"), QStringLiteral("*"), QStringLiteral("Plan B"), QStringLiteral("Plan public")};
        QTest::newRow("keyword inside a hangul word") << QStringLiteral("회의") << QStringLiteral("회의")
            << QStringList{QStringLiteral("*"), QStringLiteral("회의록"), QStringLiteral("회의, 록 정리")};
        QTest::newRow("marks of the keyword stay in the pattern") << QStringLiteral("(회의, 록)") << QStringLiteral("정리")
            << QStringList{QStringLiteral("회의, 록 정리")};
        QTest::newRow("underscore is no wildcard") << QStringLiteral("a_b") << QStringLiteral("axb")
            << QStringList{QStringLiteral("a_b notes")};
        QTest::newRow("no match falls back to all readable notes") << QStringLiteral("nothingmatches")
            << QStringLiteral("budget review") << QStringList{QStringLiteral("Plan A")};
        QTest::newRow("fall-back reaches embeds") << QStringLiteral("nothingmatches") << QStringLiteral("image")
            << QStringList{QStringLiteral("사진")};
        QTest::newRow("fall-back, nothing fits") << QStringLiteral("nothingmatches") << QStringLiteral("의 는")
            << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, question);
        QFETCH(QStringList, titles);
        const QList<NoteModel> found = await(annRepo->searchNotes(keyword, question));
        QStringList got;
        for (const NoteModel& n : found)
            got << n.title;
        const qsizetype star = titles.indexOf(QStringLiteral("*"));
        if (star < 0) {
            QCOMPARE(got, titles);
            return;
        }
        QCOMPARE(got.mid(0, star), titles.mid(0, star));
        QStringList rest = got.mid(star);
        QStringList expectedRest = titles.mid(star + 1);
        rest.sort();
        expectedRest.sort();
        QCOMPARE(rest, expectedRest);
    }

    void removedCharactersMatchEveryNote()
    {
        const QList<NoteModel> found = await(annRepo->searchNotes(QStringLiteral("!!!"), QStringLiteral("zzz")));
        QCOMPARE(found.size(), 8); // ann's seven and bob's public one; bob's private note stays hidden
        for (const NoteModel& n : found)
            QVERIFY(n.title != QStringLiteral("Plan secret"));
    }

    void atMostTenAreReturned()
    {
        NoteRepository repo(*bobClient);
        for (int i = 0; i < 11; ++i)
            add(repo, bob, QStringLiteral("Report %1").arg(i), text(QStringLiteral("weekly\n")));
        QCOMPARE(await(repo.searchNotes(QStringLiteral("report"), QStringLiteral("report"))).size(), 10);
    }

    void aBackendFailureGivesNoNotes()
    {
        TestUser expired = ann;
        expired.accessToken = harness->mintToken(ann, -60);
        auto client = harness->userClient(expired);
        QVERIFY(await(NoteRepository(*client).searchNotes(QStringLiteral("plan"), QStringLiteral("plan"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(NoteSearchTest)
#include "note_search_test.moc"
