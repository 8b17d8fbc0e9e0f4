#include "features/calendar/views/projects/todo_row.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/calendar_view/todo_drag.h"
#include "features/calendar/views/projects/profile_avatar.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/calendar/views/widgets/appointment_info_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

constexpr int dragShadow = 4; // room around the dragged card for its shadow

// "담당자 : ", the assignee's round avatar and name, " (나)" for the signed-in user.
QWidget* assigneeLine(const users::UserProfileModel& profile, const QString& userId)
{
    // Created without a parent; the slot's layout adopts it when profileSlot() adds it.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("담당자 : "), line);
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    row->addWidget(label);
    row->addSpacing(5);
    const std::optional<QString> picture = common::avatarPicture(profile.avatarUrl);
    row->addWidget(common::roundAvatar(30, picture ? QString() : common::avatarInitial(profile.userName, QString()), picture,
                                       {.fill = style::avatarGrey, .foreground = Qt::black, .textPixelSize = 12, .bold = false}, line));
    row->addSpacing(4);
    auto* name = new common::ElidedLabel(profile.userName + (profile.id == userId ? QStringLiteral(" (나)") : QString()),
                                         line);
    name->setObjectName(QStringLiteral("assigneeName"));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(style::grey.name()));
    row->addWidget(name, 1);
    return line;
}

} // namespace

HoverableListTile::HoverableListTile(TodoModel todo, ProjectModel project, state::ProviderContainer& container,
                                     QString userId, QWidget* parent)
    : QWidget(parent), todo_(std::move(todo)), project_(std::move(project)), container_(container),
      userId_(std::move(userId))
{
    setObjectName(QStringLiteral("todo:") + todo_.id);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);

    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("todoCheck"));
    check_->setChecked(todo_.isCompleted);
    check_->setStyleSheet(style::checkBoxCss());
    // Listens to clicked, which setChecked() does not emit, so putting the box back after a
    // failure starts no second toggle. The guarded pointer is needed because the row may be
    // deleted while the task waits.
    connect(check_, &QCheckBox::clicked, this, [this] {
        async::runDetached([self = QPointer<HoverableListTile>(this), &container = container_,
                            projectId = project_.id, todoId = todo_.id, was = todo_.isCompleted]() -> QCoro::Task<> {
            try {
                ProjectActions actions(container);
                co_await actions.toggleTodo(projectId, todoId);
            } catch (const std::exception&) {
                // The list was not reloaded: the box shows the stored state again.
                if (self)
                    self->check_->setChecked(was);
            }
        }, "todo toggle");
    });
    row->addWidget(check_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    content_ = new QLabel(todo_.content, this);
    content_->setObjectName(QStringLiteral("todoContent"));
    content_->setWordWrap(true);
    styleContent(false);
    column->addWidget(content_);
    if (todo_.appointmentId || todo_.assigneeId) {
        auto* details = new QHBoxLayout;
        details->setSpacing(0);
        if (todo_.appointmentId) {
            details->addWidget(new AppointmentInfoWidget(container_, *todo_.appointmentId, this));
            details->addSpacing(2);
        }
        if (todo_.assigneeId)
            details->addWidget(profileSlot(
                container_, *todo_.assigneeId, nullptr,
                [userId = userId_](const users::UserProfileModel& profile) { return assigneeLine(profile, userId); },
                this), 1);
        details->addStretch();
        column->addLayout(details);
    }
    row->addLayout(column, 1);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("todoDelete"));
    close_->setAutoRaise(true);
    close_->setIcon(common::icons::icon(common::icons::material::close, common::themecolors::grey700));
    close_->setIconSize({12, 12});
    close_->setFixedSize(22, 22);
    close_->hide();
    connect(close_, &QToolButton::clicked, this, [&container = container_, id = todo_.id] {
        async::runDetached([&container, id]() -> QCoro::Task<> {
            ProjectActions actions(container);
            co_await actions.deleteTodo(id);
        }, "todo delete");
    });
    row->addWidget(close_, 0, Qt::AlignTop);
    // The hand marks rows that can be dragged, under the same condition mousePressEvent() checks.
    if (!todo_.isCompleted)
        setCursor(Qt::OpenHandCursor);
}

void HoverableListTile::styleContent(bool dimmed)
{
    const bool grey = dimmed || todo_.isCompleted;
    content_->setStyleSheet(QStringLiteral("color: %1; %2")
                                .arg(grey ? style::grey.name() : QStringLiteral("black"),
                                     todo_.isCompleted ? QStringLiteral("text-decoration: line-through;") : QString()));
}

void HoverableListTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Remembered apart from the button's visibility, because setDragging() forces the button
    // visible and needs to know afterwards whether to hide it.
    hovered_ = true;
    close_->show();
}

void HoverableListTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    close_->hide();
}

void HoverableListTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !todo_.isCompleted) {
        pressPoint_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HoverableListTile::mouseMoveEvent(QMouseEvent* event)
{
    // Horizontal and vertical distance are added: with a start distance of 10, a move of 6 right
    // and 5 down counts as 11 and starts the drag, while a small tremor during a click does not.
    if (pressPoint_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

QMimeData* HoverableListTile::dragData(const TodoModel& todo)
{
    auto* data = new QMimeData;
    data->setData(todoMimeType, todoDragData(todo));
    data->setText(todo.content);
    return data;
}

QPixmap HoverableListTile::dragPixmap(const QString& content, qreal devicePixelRatio, QPoint* cardOrigin)
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    constexpr int padding = 8, iconSize = 20, gap = 8;
    // With a font no taller than the icon this is 20 + 16 = 36, so the pixmap measures 258 by 44
    // logical pixels, and 516 by 88 device pixels at a ratio of 2.
    const int height = std::max(iconSize, metrics.height()) + 2 * padding;
    const QSize size(style::dragCardWidth + 2 * dragShadow, height + 2 * dragShadow);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Raised by 2 from the middle, which leaves 2 pixels above the card and 6 below, where the
    // shadow reaches furthest.
    const QRectF card(dragShadow, dragShadow - 2, style::dragCardWidth, height);
    // A soft shadow below the card, as for a raised surface.
    for (int i = dragShadow; i > 0; --i) {
        // The layers run from the widest to the narrowest, and their overlap builds up towards the
        // card. The widest, i = 4, reaches 2 pixels out at the sides, 1 above and 4 below, so it
        // stays inside the pixmap.
        painter.setPen(Qt::NoPen);
        painter.setBrush(common::palette::dragShadow);
        painter.drawRoundedRect(card.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 8 + i / 2.0, 8 + i / 2.0);
    }
    painter.setBrush(style::lightBlue);
    painter.setPen(QPen(style::blue, 1));
    // The half pixel inset centres the 1 pixel outline on whole pixels, which keeps its straight
    // edges sharp at a ratio of 1.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QPixmap icon = common::icons::pixmap(common::icons::material::task, iconSize, style::blue, devicePixelRatio);
    painter.drawPixmap(QPointF(card.left() + padding, card.center().y() - iconSize / 2.0), icon);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Leaves 250 - 16 - 20 - 8 = 206 pixels for the text; longer content is elided to that width.
    const QRectF textBox(card.left() + padding + iconSize + gap, card.top(),
                         card.width() - 2 * padding - iconSize - gap, card.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(content, Qt::ElideRight, int(textBox.width())));
    painter.end();
    if (cardOrigin)
        *cardOrigin = card.topLeft().toPoint();
    return pixmap;
}

void HoverableListTile::setDragging(bool dragging)
{
    if (dragging) {
        // The row takes ownership of the effect, and setting a null effect later deletes it.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
    styleContent(dragging);
    close_->setVisible(dragging || hovered_);
    close_->setEnabled(!dragging);
}

void HoverableListTile::startDrag()
{
    // Needs a stored press point. It is copied and cleared before the drag, so later moves cannot
    // start another one without a new press.
    const QPoint grabbed = *pressPoint_;
    pressPoint_.reset();
    QPoint origin;
    const QPixmap pixmap = dragPixmap(todo_.content, devicePixelRatioF(), &origin);
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(todo_));
    drag->setPixmap(pixmap);
    // The card keeps the point at which the row was grabbed.
    const QSize card(style::dragCardWidth, pixmap.height() / int(pixmap.devicePixelRatio()) - origin.y());
    // The row can be wider than the card, so the point is clamped to it and then shifted by the
    // card's place in the pixmap: a grab at (300, 10) with the origin (4, 2) gives the hot spot
    // (253, 12).
    drag->setHotSpot(origin + QPoint(std::clamp(grabbed.x(), 0, card.width() - 1),
                                     std::clamp(grabbed.y(), 0, card.height() - 1)));
    QPointer<HoverableListTile> self(this);
    emit dragStarted();
    setDragging(true);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // If the row went away during the drag, no member may be touched any more, and dragFinished()
    // is not emitted.
    if (!self)
        return;
    setDragging(false);
    emit dragFinished();
}

} // namespace vantorel::calendar
