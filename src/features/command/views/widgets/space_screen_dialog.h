#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/views/widgets/space_widgets.h"

#include <QHash>
#include <QStringList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

struct SpaceModel;

// The tab labels of the space selector: the user's own spaces, then one tab per category.
const QStringList& spaceTabs();

// The ids of the spaces chosen in the selector, the one list of the
// application, in the order chosen; every selector empties it when it opens.
QStringList& selectedSpaceIds();

// Browses the spaces the user may see and picks the ones an assistant
// searches. Accepted through "사용하기": result() is a copy of the chosen ids,
// which later selectors leave alone; dismissed it gives nothing.
class SpaceScreenDialog : public common::AppDialog {
    Q_OBJECT
public:
    SpaceScreenDialog(state::ProviderContainer& container, QWidget* parent);

    const std::optional<QStringList>& result() const { return result_; }
    // The search text in force (applied 300 ms after the last change).
    const QString& searchQuery() const { return query_; }
    int currentTab() const;
    void setCurrentTab(int index);
    void toggleSelection(const QString& spaceId);

    // Card sizes by the window's width.
    static QSize cardSize(int windowWidth);
    static QSize createCardSize(int windowWidth);
    static double widthShare(int windowWidth);

signals:
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildCard(const SpaceModel& space, QWidget* owner);
    QWidget* buildCreateCard();
    QCoro::Task<> confirmDelete(QString spaceId);
    QCoro::Task<> openDetails(QString spaceId);
    QCoro::Task<> openCreate();
    void updateHeader();
    QString ownId() const;

    state::ProviderContainer& container_;
    QString query_;
    QLineEdit* search_;
    QTimer* debounce_;
    QTabBar* tabs_;
    QVBoxLayout* page_;
    QWidget* content_ = nullptr;
    QLabel* count_;
    QPushButton* use_;
    QHash<QWidget*, QWidget*> deleteButtons_; // card -> its delete button
    std::optional<QStringList> result_;
    CoalescedCall rebuildLater_;
};

} // namespace vantorel::command
