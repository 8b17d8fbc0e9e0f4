#pragma once

#include "core/state/async_value.h"
#include "features/calendar/models/project_model.h"

#include <QCalendarWidget>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <variant>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class HiddenProjects;

// "2024-5-7": a day's key (local date, no zero padding).
QString dateKey(const QDate& date);
QDate dateOfKey(const QString& key);

// One day of the history: its completed todos (of the user's own default
// project) above its completed projects, both in list order.
struct CompletedDay {
    QString key;
    QList<TodoModel> todos;
    QList<ProjectModel> projects;
};
// The history, newest day first; items belong to the day they were created.
QList<CompletedDay> completedDays(const QList<ProjectModel>& projects, const QSet<QString>& hidden,
                                  const QString& userId);
// The days with a completed todo of the user's own default project.
QSet<QDate> completedTodoDays(const QList<ProjectModel>& projects, const QString& userId);

// The small month of the "완료" tab: a thin grid without its own navigation
// bar, a green dot on every marked day.
class CompletedCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit CompletedCalendar(QWidget* parent = nullptr);
    void setMarkedDays(QSet<QDate> days);
    const QSet<QDate>& markedDays() const { return marked_; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    QSet<QDate> marked_;
};

// "완료": the month header, the small calendar and the history grouped by
// day. A day tapped in the calendar scrolls its group to the top.
class CompletedProjectsTab : public QWidget {
    Q_OBJECT
public:
    CompletedProjectsTab(state::ProviderContainer& container, HiddenProjects& hidden, QWidget* parent = nullptr);

    CompletedCalendar* calendar() const { return calendar_; }
    QScrollArea* list() const { return scroll_; }
    // The header's text: "2024년 5월".
    QString monthTitle() const;
    // The group of a day key, while it is shown.
    QWidget* group(const QString& key) const;
    QStringList shownKeys() const;

    void onDayTapped(QDate date);

private:
    void showProjects(const state::AsyncValue<QList<ProjectModel>>& value);
    void rebuild();
    void refreshHeader();
    void scrollToKey(const QString& key);
    QWidget* dayGroup(const CompletedDay& day);

    state::ProviderContainer& container_;
    HiddenProjects& hidden_;
    state::AsyncValue<QList<ProjectModel>> projects_;
    // Every day the list has shown, with its group while it is there.
    QMap<QString, QPointer<QWidget>> dateKeys_;

    QLabel* month_;
    QStackedWidget* calendarArea_;
    QLabel* calendarMessage_;
    CompletedCalendar* calendar_;
    QStackedWidget* listArea_;
    QLabel* listMessage_;
    QScrollArea* scroll_;
    QVBoxLayout* groups_;
};

} // namespace vantorel::calendar
