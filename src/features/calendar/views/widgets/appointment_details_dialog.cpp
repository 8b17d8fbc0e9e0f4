/*
 * Builds the read-only view of one calendar entry as a dialog. The constructor does the
 * assembling: a time line, a left column with title, place and notes and, when there is something
 * to show, a right column with the co-worker and the reminder. The helpers before it make the
 * styled labels and framed boxes, and coworker() turns the entry's second resource id into a
 * profile. The class adds no fields of its own; the delete and edit actions live on in the
 * buttons' click handlers.
 */
#include "features/calendar/views/widgets/appointment_details_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/user_avatar.h"
#include "features/calendar/views/widgets/appointment_dialog_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {

// The label's own style sheet sets the font size in pixels and clears background and border, so
// the box it stands in shows through. A null parent will do as long as the caller hands the label
// to box() or a layout that adopts it.
QLabel* text(const QString& value, int pixels, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
                             .arg(color.name())
                             .arg(pixels)
                             .arg(weight));
    return label;
}

// One box of the dialog: icon and label above the content.
QFrame* box(const QString& name, common::icons::Glyph glyph, const QString& label, QWidget* content)
{
    auto* frame = new QFrame;
    // The name is both the object name and the style sheet's selector, so the border and rounded
    // corners apply to this frame alone and don't spread to the labels inside it.
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, common::palette::appointmentDetailsBox.name(),
                                  common::themecolors::grey300.name()));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(frame);
    common::icons::setLabelIcon(icon, glyph, 20, common::themecolors::grey600);
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    head->addWidget(icon);
    head->addWidget(text(label, 14, 600, common::themecolors::grey900, frame));
    head->addStretch();
    column->addLayout(head);
    // The content may arrive without a parent; from here the frame owns it and deletes it with
    // itself.
    content->setParent(frame);
    column->addWidget(content);
    return frame;
}

// Puts the avatar on the left, pinned to the top, and up to three lines on the right: user name,
// real name, e-mail. The placeholder from coworker() has an empty real name, so that line is left
// out for it.
QWidget* coworkerContent(const users::UserProfileModel& profile)
{
    auto* content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(common::roundAvatar(32, common::avatarInitial(profile.userName, QStringLiteral("?")), common::avatarPicture(profile.avatarUrl, profile.hasAvatar), {}, content), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* name = text(profile.userName, 13, 500, common::themecolors::grey900, content);
    name->setObjectName(QStringLiteral("coworkerName"));
    lines->addWidget(name);
    if (profile.realName && !profile.realName->isEmpty())
        lines->addWidget(text(*profile.realName, 11, 400, common::themecolors::grey600, content));
    QLabel* email = text(profile.email, 10, 400, common::themecolors::grey600, content);
    email->setObjectName(QStringLiteral("coworkerEmail"));
    lines->addWidget(email);
    row->addLayout(lines, 1);
    return content;
}

} // namespace

QString AppointmentDetailsDialog::formatTimeOnly(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

QString AppointmentDetailsDialog::formatDateOnly(const QDateTime& time)
{
    const QDate day = time.date();
    return QStringLiteral("%1년 %2월 %3일").arg(day.year()).arg(day.month()).arg(day.day());
}

// Position 1 of resourceIds counts as the co-worker. With ids {a, b} the result is b's profile if
// b is in the followed list, otherwise a placeholder that still carries the id b. With {a} alone
// it is empty and the constructor leaves the co-worker box out.
std::optional<users::UserProfileModel> AppointmentDetailsDialog::coworker(const CalendarEntry& entry,
                                                                          const QList<users::UserProfileModel>& followed)
{
    if (entry.resourceIds.size() < 2)
        return std::nullopt;
    const QString& id = entry.resourceIds[1];
    for (const users::UserProfileModel& user : followed)
        if (user.id == id)
            return user;
    users::UserProfileModel unknown;
    unknown.id = id;
    unknown.userName = QStringLiteral("알 수 없는 사용자");
    unknown.realName = QString();
    return unknown;
}

int AppointmentDetailsDialog::maximumWidthFor(int w)
{
    return appointmentDialogWidth(w);
}

AppointmentDetailsDialog::AppointmentDetailsDialog(QWidget* parent, CalendarEntry entry, Action onDelete, Action onEdit,
                                                   QList<users::UserProfileModel> followed,
                                                   std::optional<std::chrono::seconds> lead, QString viewerId)
    : common::AppDialog(parent, QStringLiteral("일정 확인하기"))
{
    setObjectName(QStringLiteral("appointmentDetailsDialog"));
    setCornerRadius(20);
    setPadding(16);
    card()->setStyleSheet(card()->styleSheet() + QStringLiteral("background: %1;").arg(common::themecolors::bar.name()));
    QFont heading = titleLabel()->font();
    heading.setPixelSize(18);
    heading.setWeight(QFont::DemiBold);
    titleLabel()->setFont(heading);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* when = new QHBoxLayout;
    when->setSpacing(6);
    when->addStretch();
    auto* icon = new QLabel(body);
    common::icons::setLabelIcon(icon, common::icons::material::calendarMonth, 14, common::themecolors::grey600);
    when->addWidget(icon);
    QLabel* range = text(formatTimeOnly(entry.start) + QStringLiteral(" - ") + formatTimeOnly(entry.end), 12, 500,
                         common::themecolors::grey600, body);
    range->setObjectName(QStringLiteral("detailsTime"));
    when->addWidget(range);
    QLabel* date = text(formatDateOnly(entry.start), 12, 400, common::themecolors::grey600, body);
    date->setObjectName(QStringLiteral("detailsDate"));
    when->addWidget(date);
    when->addStretch();
    column->addLayout(when);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    QLabel* title = text(entry.subject, 14, 500, common::themecolors::grey900, nullptr);
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setWordWrap(true);
    left->addWidget(box(QStringLiteral("detailsTitleBox"), common::icons::material::event, QStringLiteral("일정"), title));
    if (entry.location && !entry.location->isEmpty()) {
        QLabel* place = text(*entry.location, 14, 400, common::themecolors::grey900, nullptr);
        place->setWordWrap(true);
        left->addWidget(box(QStringLiteral("detailsLocationBox"), common::icons::material::locationOn,
                            QStringLiteral("장소"), place));
    }
    if (entry.notes && !entry.notes->isEmpty()) {
        // At most four lines, the last one cut.
        QLabel* notes = text(QString(), 14, 400, common::themecolors::grey900, nullptr);
        // The limit counts line breaks: notes of six lines keep the first four, and "…" is added
        // to the fourth. With exactly four lines nothing is cut and no mark is added.
        QStringList lines = entry.notes->split(u'\n');
        const bool cut = lines.size() > 4;
        lines = lines.mid(0, 4);
        if (cut)
            lines.last() += QStringLiteral("…");
        notes->setText(lines.join(u'\n'));
        notes->setWordWrap(true);
        // A long line can wrap into several rows, which the count above doesn't see, so the height
        // is also held to four rows plus 4 pixels.
        notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 4 + 4);
        left->addWidget(box(QStringLiteral("detailsNotesBox"), common::icons::material::description,
                            QStringLiteral("세부사항"), notes));
    }
    left->addStretch();

    const std::optional<users::UserProfileModel> partner = coworker(entry, followed);
    // An unset lead and one of zero seconds, the "None" preset, both mean there is no reminder to
    // show.
    const bool reminds = lead && lead->count() > 0;
    // The right column exists only if it has a box to hold. Then the two columns share the width 3
    // to 2; otherwise the left one takes it all.
    if (partner || reminds) {
        auto* right = new QVBoxLayout;
        right->setSpacing(12);
        if (partner)
            right->addWidget(box(QStringLiteral("detailsCoworkerBox"), common::icons::material::people,
                                 QStringLiteral("Co-worker"), coworkerContent(*partner)));
        if (reminds) {
            QLabel* pill = text(formatDuration(*lead), 13, 500, common::themecolors::grey900, nullptr);
            pill->setObjectName(QStringLiteral("detailsReminder"));
            // Replaces the style sheet that text() gave the label, so colour, size and weight have
            // to be stated again beside the pill's background and padding.
            pill->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 500; background: %2; "
                                               "border: none; border-radius: 12px; padding: 4px 12px;")
                                    .arg(common::themecolors::grey900.name(), common::themecolors::grey300.name()));
            // The holder's trailing stretch takes up the spare width, so the pill stays as wide as
            // its text and doesn't fill the box.
            auto* holder = new QWidget;
            auto* holderRow = new QHBoxLayout(holder);
            holderRow->setContentsMargins(0, 0, 0, 0);
            pill->setParent(holder);
            holderRow->addWidget(pill);
            holderRow->addStretch();
            right->addWidget(box(QStringLiteral("detailsReminderBox"), common::icons::material::notificationsActive,
                                 QStringLiteral("알림 설정"), holder));
        }
        right->addStretch();
        columns->addLayout(left, 3);
        columns->addLayout(right, 2);
    } else {
        columns->addLayout(left, 1);
    }
    column->addLayout(columns);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(body);
    setBody(scroll);

    // Only a viewer whose id is among the entry's resource ids gets the two buttons; an empty
    // viewer id never counts as one of them.
    if (entry.resourceIds.contains(viewerId) && !viewerId.isEmpty()) {
        QPushButton* remove = addButton(QStringLiteral("삭제"), QStringLiteral("detailsDelete"));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::red.name()));
        // Closing first keeps a dialog that the action opens from coming up over this one.
        connect(remove, &QPushButton::clicked, this, [this, onDelete] {
            accept();
            if (onDelete)
                onDelete();
        });
        QPushButton* edit = addButton(QStringLiteral("수정"), QStringLiteral("detailsEdit"));
        connect(edit, &QPushButton::clicked, this, [this, onEdit] {
            accept();
            if (onEdit)
                onEdit();
        });
    }
    addButton(QStringLiteral("확인"), QStringLiteral("detailsOk"), Accept);

    const QSize window = windowSize();
    // Comes last because the height is taken from the size hint of the finished content. For a
    // window of 1000 by 800 the card is 850 wide and at most 480 high. The width is never under
    // 300, so minimum and maximum can't cross, and resize() is held to both limits.
    if (window.isValid()) {
        card()->setMinimumWidth(300);
        card()->setMaximumWidth(maximumWidthFor(window.width()));
        card()->setMaximumHeight(int(window.height() * 0.6));
        card()->resize(maximumWidthFor(window.width()), card()->sizeHint().height());
    }
}

} // namespace vantorel::calendar
