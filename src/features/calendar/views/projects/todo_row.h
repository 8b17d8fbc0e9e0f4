#pragma once

#include "features/calendar/models/project_model.h"

#include <QPoint>
#include <QPixmap>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QMimeData;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// One todo of a project card: a checkbox that ticks it, its text (struck
// through when done), the linked appointment's status pill and the assignee,
// and, under the pointer, a small close button that deletes it without
// asking. An open todo can be dragged onto the calendar.
class HoverableListTile : public QWidget {
    Q_OBJECT
public:
    HoverableListTile(TodoModel todo, ProjectModel project, state::ProviderContainer& container, QString userId,
                      QWidget* parent = nullptr);

    const TodoModel& todo() const { return todo_; }
    bool isHovered() const { return hovered_; }

    // What a todo drag carries: the todo's JSON under the calendar's todo type.
    static QMimeData* dragData(const TodoModel& todo);
    // The card under the pointer while dragging: 250 wide, the todo's text
    // beside a task icon; `cardOrigin` is where the card stands in the pixmap.
    static QPixmap dragPixmap(const QString& content, qreal devicePixelRatio, QPoint* cardOrigin = nullptr);

signals:
    // A drag of this todo begins (before the drag runs) and ends.
    void dragStarted();
    void dragFinished();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void startDrag();
    void setDragging(bool dragging);
    void styleContent(bool dimmed);

    TodoModel todo_;
    ProjectModel project_;
    state::ProviderContainer& container_;
    QString userId_;
    bool hovered_ = false;
    std::optional<QPoint> pressPoint_;

    QCheckBox* check_;
    QLabel* content_;
    QToolButton* close_;
};

} // namespace vantorel::calendar
