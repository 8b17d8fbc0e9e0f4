/*
 * Measures two costs of the board on generated posts: sorting and searching 2000 of them as plain
 * data, and laying out a grid of 500 cards again after its width changes. Both take their posts
 * from one generator with a fixed seed, so the mix of boards is the same on each run.
 */
#include "app/backend_instance.h"
#include "core/state/provider_container.h"
#include "features/board/services/board_lists.h"
#include "features/board/views/board_card.h"
#include "features/board/views/board_grid.h"
#include "support/fakes/fake_secure_storage.h"

#include <QRandomGenerator>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace vantorel;
using namespace vantorel::board;

namespace {

QList<BoardModel> posts(int count)
{
    QRandomGenerator random(11);
    QList<BoardModel> list;
    for (int i = 0; i < count; ++i) {
        BoardModel p;
        p.id = QString::number(i);
        p.title = QStringLiteral("게시물 제목 %1 오늘의 이야기").arg(i);
        // Picks index 2 to 5, so tabs() must have at least six entries; the first two are never
        // used as a post's board.
        p.boardName = tabs()[2 + random.bounded(4)];
        QJsonArray content;
        // The body is a list of insert operations: six paragraphs of text, then one image.
        for (int k = 0; k < 6; ++k)
            content.append(QJsonObject{{"insert", QStringLiteral("본문 문단 %1, 주식과 부동산 그리고 일상에 관한 긴 글입니다.\n").arg(k)}});
        content.append(QJsonObject{{"insert", QJsonObject{{"image", QStringLiteral("https://cdn.example/board_images/u/%1").arg(i)}}}});
        p.content = content;
        p.createdAt = p.updatedAt = QDateTime::currentDateTime();
        list.append(p);
    }
    return list;
}

void sortAndSearch(benchmark::State& state)
{
    const QList<BoardModel> all = posts(2000);
    for (auto _ : state) {
        BoardLists lists = BoardLists::sort(all);
        // The phrase stands in the body of every post and in no title.
        QList<BoardModel> found = searchPosts(all, QStringLiteral("일상에 관한"));
        benchmark::DoNotOptimize(lists);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(sortAndSearch)->Unit(benchmark::kMillisecond);

void layoutAfterResize(benchmark::State& state)
{
    // Signed out against a closed port: the cards are built as a signed-out window builds them.
    app::connectBackend(QUrl(QStringLiteral("http://127.0.0.1:9")), Secret(QStringLiteral("anon")),
                        std::make_shared<testing::FakeSecureStorage>());
    // Made after the backend is connected, as is the grid that uses it.
    state::ProviderContainer container;
    QWidget window;
    window.resize(1300, 900);
    auto* grid = new BoardGrid(container, &window);
    grid->resize(1300, 900);
    window.show();
    grid->setPosts(posts(500));
    // Signed out the bodies stay hidden: shown here, so their rows are laid out as a signed-in window's.
    for (QWidget* body : grid->findChildren<QWidget*>(QStringLiteral("boardCardBody")))
        body->show();
    bool wide = false;
    for (auto _ : state) {
        // Switches between 1250 and 1000 on each pass. Resizing to the size it already has would
        // send no resize event and measure nothing.
        wide = !wide;
        grid->resize(wide ? 1250 : 1000, 900);
        benchmark::DoNotOptimize(grid->cards().first()->geometry());
    }
}
BENCHMARK(layoutAfterResize)->Unit(benchmark::kMillisecond);

} // namespace
