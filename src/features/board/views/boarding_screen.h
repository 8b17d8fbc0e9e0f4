#pragma once

#include "features/board/services/board_lists.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QTabBar;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class CustomLoadingIndicator;
class ToggleSwitch;
}

namespace vantorel::board {

class BoardGrid;

// The community board, the page of "/board": the search, the anonymous
// switch, six tabs (home, popular, the four boards) over a grid of cards,
// and the add button. The search runs 300 ms after the last change of the
// query over the posts of that moment; a query that matches nothing shows
// every list. A tap on a card opens the post; the button opens the composer.
class BoardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit BoardingScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    // The posts a tab shows now (0 home … 5 the fourth board).
    QList<BoardModel> postsOf(int tab) const;
    QTabBar* tabBar() const { return tabs_; }
    BoardGrid* grid() const { return grid_; }
    QLineEdit* searchField() const { return search_; }
    int searchRuns() const { return searchRuns_; }

    QCoro::Task<> setAnonymousSwitch(bool on);
    void openComposer();
    void openPost(const BoardModel& post);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void showTab();
    void runSearch();

    state::ProviderContainer& container_;
    QStackedLayout* stack_;
    common::CustomLoadingIndicator* loading_;
    QLineEdit* search_;
    QLabel* anonymousName_;
    common::ToggleSwitch* anonymousSwitch_;
    QTabBar* tabs_;
    BoardGrid* grid_;
    QWidget* popularLoading_;
    QToolButton* add_;
    QTimer debounce_;
    QList<BoardModel> snapshot_; // the posts when the query last changed
    QList<BoardModel> results_;
    BoardLists lists_;
    QList<BoardModel> shown_;
    bool shownValid_ = false;
    int searchRuns_ = 0;
};

} // namespace vantorel::board
