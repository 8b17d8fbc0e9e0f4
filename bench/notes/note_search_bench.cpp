// The local half of note search over 10,000 notes of realistic size (a title
// of a few words, a body of 1–4 KB in mixed Korean and English over several
// operations, some with images): the fall-back pass over every readable note
// with a question that keeps them all and one that keeps none, a keyword that
// fits a tenth of them, and the similarity score alone.
// The backend query is not measured here: it needs a running server.

#include "features/notes/services/note_search.h"
#include "features/notes/services/text_similarity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace vantorel::notes;

namespace {

const QStringList kWords{
    QStringLiteral("회의"), QStringLiteral("프로젝트"), QStringLiteral("일정"), QStringLiteral("보고서"),
    QStringLiteral("예산"), QStringLiteral("검토"), QStringLiteral("디자인"), QStringLiteral("사용자"),
    QStringLiteral("plan"), QStringLiteral("review"), QStringLiteral("budget"), QStringLiteral("release"),
    QStringLiteral("sprint"), QStringLiteral("meeting"), QStringLiteral("roadmap"), QStringLiteral("notes"),
    QStringLiteral("오늘"), QStringLiteral("내일"), QStringLiteral("정리"), QStringLiteral("아이디어")};

QString words(QRandomGenerator& rng, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += kWords[rng.bounded(int(kWords.size()))];
    }
    return out;
}

QJsonArray body(QRandomGenerator& rng)
{
    QJsonArray ops;
    const int paragraphs = 4 + rng.bounded(8);
    for (int p = 0; p < paragraphs; ++p) {
        QJsonObject op{{QStringLiteral("insert"), words(rng, 20 + rng.bounded(40)) + QLatin1Char('\n')}};
        if (rng.bounded(4) == 0)
            op.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("bold"), true}});
        ops.append(op);
        if (rng.bounded(10) == 0)
            ops.append(QJsonObject{{QStringLiteral("insert"),
                                    QJsonObject{{QStringLiteral("image"), QStringLiteral("https://cdn.example/img/%1.png").arg(p)}}}});
    }
    return ops;
}

const QJsonArray& rows()
{
    static const QJsonArray all = [] {
        QRandomGenerator rng(42);
        QJsonArray out;
        for (int i = 0; i < 10000; ++i) {
            QString title = words(rng, 2 + rng.bounded(5));
            if (i % 10 == 0)
                title += QStringLiteral(" quarterly");
            out.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("note-%1").arg(i)},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("content"), body(rng)},
                                   {QStringLiteral("creator_id"), QStringLiteral("user-1")},
                                   {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00+00:00")},
                                   {QStringLiteral("note_likes"), QJsonArray{QJsonObject{{QStringLiteral("count"), i % 7}}}}});
        }
        return out;
    }();
    return all;
}

void run(benchmark::State& state, const QString& keyword, const QString& question)
{
    const QJsonArray& all = rows();
    const TextSimilarity similarity;
    const QString sanitized = search::sanitizeKeyword(keyword);
    for (auto _ : state) {
        const search::Question asked(question);
        const QList<search::Candidate> kept = search::keepMatchingRows(all, sanitized, asked);
        QList<NoteModel> best = search::rankNotes(kept, asked, similarity);
        benchmark::DoNotOptimize(best);
        state.counters["kept"] = double(kept.size());
    }
    state.SetItemsProcessed(state.iterations() * all.size());
}

void BM_FallBackOverAllNotes(benchmark::State& state)
{
    run(state, QStringLiteral("없는키워드"), QStringLiteral("이번 분기 예산 검토 회의 일정"));
}
BENCHMARK(BM_FallBackOverAllNotes)->Unit(benchmark::kMillisecond);

void BM_KeywordFitsATenth(benchmark::State& state)
{
    // The question's other word is in no note, so only the tenth with the keyword passes.
    run(state, QStringLiteral("quarterly"), QStringLiteral("quarterly outlook"));
}
BENCHMARK(BM_KeywordFitsATenth)->Unit(benchmark::kMillisecond);

void BM_FallBackKeepingNone(benchmark::State& state)
{
    run(state, QStringLiteral("없는키워드"), QStringLiteral("분기별 매출 전망"));
}
BENCHMARK(BM_FallBackKeepingNone)->Unit(benchmark::kMillisecond);

void BM_SimilarityOfANoteBody(benchmark::State& state)
{
    const TextSimilarity similarity;
    QRandomGenerator rng(7);
    const QString text = search::withoutWhiteSpace(search::contentText(body(rng)));
    const QString question = search::withoutWhiteSpace(QStringLiteral("quarterly budget review"));
    for (auto _ : state)
        benchmark::DoNotOptimize(similarity.score(text, question));
}
BENCHMARK(BM_SimilarityOfANoteBody);

} // namespace

BENCHMARK_MAIN();
