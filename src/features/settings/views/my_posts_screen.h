#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QTabBar;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::settings {

// Cards in a grid: each cell at most 400 wide and `aspect` times as wide as
// tall, 10 apart and 10 from the edges. Its height follows its width.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(double aspect, QWidget* parent = nullptr);

    // Replaces the cards (the grid takes them); none shows `empty` instead.
    void setCards(const QList<QWidget*>& cards, QWidget* empty = nullptr);
    const QList<QWidget*>& cards() const { return cards_; }
    int cellWidth() const { return cellWidth_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    double aspect_;
    QList<QWidget*> cards_;
    QWidget* empty_ = nullptr;
    int cellWidth_ = 0;
};

// The tab bar of "내가 쓴 글 목록": one fixed height, drawn on the page's
// background with a thin bottom border; the page pins it at the top once the
// header has scrolled away.
class PersistentTabBar : public QFrame {
    Q_OBJECT
public:
    explicit PersistentTabBar(QWidget* parent = nullptr);
    static constexpr int barHeight = 48;
    QTabBar* tabs() const { return tabs_; }

private:
    QTabBar* tabs_;
};

// What the signed-in user wrote: a header with the counts of posts, comments
// and merge requests, and three tabs of cards. Posts and comments open their
// post in the detail dialog; a merge request opens its page.
class MyPostsScreen : public QWidget {
    Q_OBJECT
public:
    explicit MyPostsScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    PersistentTabBar* tabBar() const { return tabBar_; }
    // The tab bar sits at the page's top edge.
    bool isTabBarPinned() const;
    CardGrid* postsGrid() const { return posts_; }
    CardGrid* commentsGrid() const { return comments_; }
    CardGrid* mergeRequestGrid() const { return mergeRequests_; }
    // The texts of the three counts, in order.
    QStringList countTexts() const;

    // Fetches the post and opens it over this page; nothing when it cannot be read.
    QCoro::Task<> openPost(QString postId);
    QCoro::Task<> openMergeRequest(QString id, QString status);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showProfile();
    void showCounts();
    void showPosts();
    void showComments();
    void showMergeRequests();
    void placeTabBar();
    QWidget* card(QWidget* parent, const QString& objectName, const QList<QWidget*>& lines, const QString& time,
                  const QString& button, std::function<void()> pressed);

    state::ProviderContainer& container_;
    QString userId_;
    QWidget* loading_;
    QScrollArea* scroll_;
    QWidget* header_ = nullptr;
    QWidget* tabSlot_ = nullptr;
    PersistentTabBar* tabBar_;
    QList<QLabel*> counts_;
    CardGrid* posts_ = nullptr;
    CardGrid* comments_ = nullptr;
    CardGrid* mergeRequests_ = nullptr;
};

} // namespace vantorel::settings
