// The local half of note search over 10,000 notes of realistic size (a title
// of a few words, a body of 1–4 KB in mixed Korean and English over several
// operations, some with images): the fall-back pass over every readable note
// with a question that keeps them all and one that keeps none, a keyword that
// fits a tenth of them, and the similarity score alone. Each search starts
// from the answer's text as the backend sends it (PostgreSQL's json_agg of the
// rows, the content as jsonb writes it) and ends with the ten best notes.
// The backend query is not measured here: it needs a running server.

#include "features/notes/services/note_search.h"
#include "features/notes/services/text_similarity.h"

#include <QJsonArray>
#include <QJsonDocument>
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

// A value as jsonb writes it: ", " between members and elements, ": " after keys.
QByteArray jsonbText(const QJsonValue& value)
{
    if (value.isArray()) {
        QByteArray out = "[";
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            out += (i > 0 ? ", " : "") + jsonbText(list.at(i));
        return out + ']';
    }
    if (value.isObject()) {
        QByteArray out = "{";
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            out += (it == map.begin() ? "" : ", ") + jsonbText(it.key()) + ": " + jsonbText(it.value());
        return out + '}';
    }
    const QByteArray inList = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inList.mid(1, inList.size() - 2);
}

// The answer to a select of every note with its like count, as json_agg writes it.
const QByteArray& answer()
{
    static const QByteArray all = [] {
        QRandomGenerator rng(42);
        QByteArray out = "[";
        for (int i = 0; i < 10000; ++i) {
            QString title = words(rng, 2 + rng.bounded(5));
            if (i % 10 == 0)
                title += QStringLiteral(" quarterly");
            const QJsonArray content = body(rng);
            if (i > 0)
                out += ", \n ";
            out += "{\"id\":\"" + QByteArray::number(0x10000000 + i, 16) + "-4a1b-4c2d-8e3f-5a6b7c8d9e0f\",\"title\":" +
                   jsonbText(title) + ",\"content\":" + jsonbText(content) +
                   ",\"creator_id\":\"0b9e6c2a-1f3d-4e5a-9b8c-7d6e5f4a3b2c\",\"folder_id\":null,\"is_shared\":false,"
                   "\"can_fork\":false,\"created_at\":\"2025-05-01T09:30:00.123456+00:00\",\"likes_count\":0,"
                   "\"sharing_type\":\"private\",\"shared_with\":[],\"note_likes\":[{\"count\":" +
                   QByteArray::number(i % 7) + "}]}";
        }
        return out + ']';
    }();
    return all;
}

void run(benchmark::State& state, const QString& keyword, const QString& question)
{
    const QByteArray& text = answer();
    const TextSimilarity similarity;
    const QString sanitized = search::sanitizeKeyword(keyword);
    for (auto _ : state) {
        const search::Question asked(question);
        const std::optional<search::KeptRows> kept = search::keepMatchingRows(text, sanitized, asked);
        if (!kept) {
            state.SkipWithError("the answer was not read");
            return;
        }
        QList<NoteModel> best = search::rankNotes(kept->kept, asked, similarity);
        benchmark::DoNotOptimize(best);
        state.counters["kept"] = double(kept->kept.size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * text.size());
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

// The same search with the answer read as JSON first, as rows the reader above
// cannot read plainly are read: what every search cost before.
void BM_FallBackKeepingNoneReadAsJson(benchmark::State& state)
{
    const QByteArray& text = answer();
    const TextSimilarity similarity;
    const QString sanitized = search::sanitizeKeyword(QStringLiteral("없는키워드"));
    for (auto _ : state) {
        const search::Question asked(QStringLiteral("분기별 매출 전망"));
        const QJsonArray rows = QJsonDocument::fromJson(text).array();
        QList<NoteModel> best = search::rankNotes(search::keepMatchingRows(rows, sanitized, asked), asked, similarity);
        benchmark::DoNotOptimize(best);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_FallBackKeepingNoneReadAsJson)->Unit(benchmark::kMillisecond);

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
