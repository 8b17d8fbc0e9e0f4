/*
 * Splits one list of posts into the boards shown as tabs, and searches and previews their content.
 * The tab labels double as the stored board names, so their text and positions tie sort() and of()
 * together. All of it works on lists already loaded and copies the matching posts, leaving the
 * input as it was.
 */
#include "features/board/services/board_lists.h"

#include "core/row_fields.h"

namespace vantorel::board {

// Positions matter: 0 and 1 are the home and popular tabs, which name no board, and 2 to 5 are
// compared with board_name. Changing a label's text cuts off posts stored under the old one.
const QStringList& tabs()
{
    static const QStringList labels{
        QStringLiteral("🏠홈"),         QStringLiteral("🔥인기"),         QStringLiteral("🆓자유게시판"),
        QStringLiteral("📈주식갤러리"), QStringLiteral("🏢부동산갤러리"), QString::fromUtf8("\U0001F5E8\uFE0F허언증갤러리"),
    };
    return labels;
}

BoardLists BoardLists::sort(const QList<BoardModel>& posts)
{
    BoardLists lists;
    const QStringList& t = tabs();
    for (const BoardModel& post : posts) {
        if (post.boardName == t[2])
            lists.free.append(post);
        else if (post.boardName == t[3])
            lists.stock.append(post);
        else if (post.boardName == t[4])
            lists.realEstate.append(post);
        else if (post.boardName == t[5])
            lists.boast.append(post);
    }
    return lists;
}

// A name that is not label 3, 4 or 5 gives the free board, even an unknown one, whereas sort()
// drops posts with unknown names. The reference is valid only as long as this BoardLists.
const QList<BoardModel>& BoardLists::of(const QString& boardName) const
{
    const QStringList& t = tabs();
    if (boardName == t[3])
        return stock;
    if (boardName == t[4])
        return realEstate;
    if (boardName == t[5])
        return boast;
    return free;
}

QList<BoardModel> BoardLists::home() const
{
    // The boards are joined one after another and not merged by date, so an old stock post stands
    // before a new free one.
    QList<BoardModel> all;
    all.reserve(stock.size() + realEstate.size() + boast.size() + free.size());
    all << stock << realEstate << boast << free;
    return all;
}

QList<BoardModel> searchPosts(const QList<BoardModel>& posts, const QString& query)
{
    QList<BoardModel> found;
    for (const BoardModel& post : posts) {
        bool hit = post.title.contains(query, Qt::CaseInsensitive);
        // Content is scanned only while the title has not matched, and the scan stops at the first
        // hit, so a post is added once.
        for (qsizetype i = 0; !hit && i < post.content.size(); ++i) {
            const QJsonObject op = post.content[i].toObject();
            const auto insert = op.constFind(QStringLiteral("insert"));
            if (insert == op.constEnd())
                continue;
            // Text is searched directly; an embed such as an image is an object and is searched
            // through its text form.
            hit = insert->isString() ? insert->toString().contains(query, Qt::CaseInsensitive)
                                     : fields::textForm(*insert).contains(query, Qt::CaseInsensitive);
        }
        if (hit)
            found.append(post);
    }
    return found;
}

// Gives the first string insert whole: "A\nB\n" becomes "A\nB", with the inner line break kept.
// Embeds before it are skipped.
QString firstTextLine(const QJsonArray& content)
{
    for (const QJsonValue& op : content) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (insert.isString())
            return insert.toString().trimmed();
    }
    return {};
}

} // namespace vantorel::board
