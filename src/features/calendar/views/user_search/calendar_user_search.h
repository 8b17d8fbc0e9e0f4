#pragma once

#include "core/state/async_value.h"
#include "features/calendar/views/user_search/user_match.h"
#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class UserGrid;

// The calendar's "Search User": a field for the app bar and, while it is
// open, a dark blurred layer over the screen's body with a grid of the other
// users that match the text (name or e-mail, in any case), each with Follow
// or UnFollow. Following adds the user's row to the calendar at once.
class CalendarUserSearch : public QObject {
    Q_OBJECT
public:
    // `screen` holds the layer; `blurred` are the widgets it lies over.
    CalendarUserSearch(state::ProviderContainer& container, QWidget* screen, QList<QWidget*> blurred);

    QWidget* field() const { return box_; }
    QLineEdit* lineEdit() const { return edit_; }
    QWidget* overlay() const { return overlay_; }
    bool isSearching() const { return searching_; }
    const QString& query() const { return query_; }

    // Where the layer lies: the screen's body below its app bar.
    void placeOverlay(const QRect& area);
    void toggleSearch();
    void onSearchUser(const QString& text);
    // Follows the user or stops following, then says which it is now.
    QCoro::Task<> onFollowTap(QString otherId);

    // Whether a user matches the search text.
    static bool matches(const users::UserProfileModel& user, const QString& query)
    {
        return userMatches(user, query);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchUsers();
    void showUsers();
    QWidget* cell(const users::UserProfileModel& user);

    state::ProviderContainer& container_;
    QPointer<QWidget> screen_;
    QList<QPointer<QWidget>> blurred_;
    bool searching_ = false;
    QString query_;
    QString watchedUser_;
    state::AsyncValue<QList<users::UserProfileModel>> users_;

    QWidget* box_;
    QLineEdit* edit_;
    QWidget* overlay_;
    QStackedWidget* states_;
    QLabel* message_;
    QScrollArea* scroll_;
    UserGrid* grid_;
};

} // namespace vantorel::calendar
