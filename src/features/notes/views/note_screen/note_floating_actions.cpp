/*
 * Builds a column of round buttons and decides which of them show. setNote, setChatPanelOpen and
 * the subscription to the note's merge requests each store their input and then call refresh,
 * which works out the visibility again from the stored fields. Clicks are passed on as signals and
 * change nothing here. The subscription runs only while the user is the creator of a shared note.
 */
#include "features/notes/views/note_screen/note_floating_actions.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "platform/app_paths/assets_dir.h"

#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

constexpr int kButtonSize = 40;
constexpr int kBadgeSize = 18;

} // namespace

NoteFloatingActions::NoteFloatingActions(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("noteFloatingActions"));
    // Installed before the first addButton call, which appends through layout() and so also fixes
    // the order of the buttons from top to bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor ink = colors::grey800;
    mergeList_ = addButton(QStringLiteral("mergeButton"), QStringLiteral("Merge Requests"),
                           icons::icon(icons::material::mergeType, ink));
    // A child of the button and not a layout item, so it hides with the button and is placed by
    // hand: x is 40 - 18 + 2 = 24.
    badge_ = new QLabel(mergeList_);
    badge_->setObjectName(QStringLiteral("mergeRequestBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedSize(kBadgeSize, kBadgeSize);
    badge_->move(kButtonSize - kBadgeSize + 2, -2);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px; font-size: 10px; "
                                         "font-weight: bold;")
                              .arg(colors::red.name())
                              .arg(kBadgeSize / 2));
    mergeRequest_ = addButton(QStringLiteral("mergeRequestButton"), QStringLiteral("Merge Request"),
                              icons::icon(icons::fa::codeMerge, ink));
    comments_ = addButton(QStringLiteral("commentButton"), QStringLiteral("Comments"),
                          icons::icon(icons::material::comment, ink));
    history_ = addButton(QStringLiteral("historyButton"), QStringLiteral("History"),
                         icons::icon(icons::material::history, ink));
    donation_ = addButton(QStringLiteral("donationButton"), QStringLiteral("Donate"),
                          QIcon(QDir(platform::assetsDir()).filePath(QStringLiteral("coffee.png"))));
    donation_->setIconSize({24, 24});
    startChat_ = addButton(QStringLiteral("startAIChatButton"), QStringLiteral("Start AI chat"),
                           icons::icon(icons::material::chat, ink));
    connect(mergeList_, &QToolButton::clicked, this, &NoteFloatingActions::mergeListRequested);
    connect(mergeRequest_, &QToolButton::clicked, this, &NoteFloatingActions::mergeRequestRequested);
    connect(comments_, &QToolButton::clicked, this, &NoteFloatingActions::commentsRequested);
    connect(history_, &QToolButton::clicked, this, &NoteFloatingActions::historyRequested);
    connect(donation_, &QToolButton::clicked, this, &NoteFloatingActions::donationRequested);
    connect(startChat_, &QToolButton::clicked, this, &NoteFloatingActions::startChatRequested);
    refresh();
}

QToolButton* NoteFloatingActions::addButton(const QString& tag, const QString& tooltip, const QIcon& icon)
{
    auto* button = new QToolButton(this);
    button->setObjectName(tag);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(icon);
    button->setIconSize({20, 20});
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: %2px; }"
                                         "QToolButton:hover { background: %3; }")
                              .arg(colors::grey300.name())
                              .arg(kButtonSize / 2)
                              .arg(colors::grey200.name()));
    layout()->addWidget(button);
    layout()->setAlignment(button, Qt::AlignRight);
    return button;
}

void NoteFloatingActions::setNote(const std::optional<NoteModel>& note, const QString& userId)
{
    note_ = note;
    userId_ = userId;
    // The fields are set first because watchRequests can call refresh at once, which reads them. A
    // null id, from a note without one or one that is not the user's own shared note, ends the
    // watch.
    watchRequests(note && note->isShared && note->creatorId == userId ? note->id : std::nullopt);
    // Still needed here, as watchRequests returns without a refresh when the id is null or
    // unchanged.
    refresh();
}

void NoteFloatingActions::setChatPanelOpen(bool open)
{
    chatPanelOpen_ = open;
    refresh();
}

void NoteFloatingActions::watchRequests(const std::optional<QString>& noteId)
{
    if (noteId == watchedNoteId_)
        return;
    // Deleting the owner ends the old subscription, so a late result for the previous note cannot
    // overwrite the new count. The QPointer then reads null, and deleting it again does nothing.
    delete watch_;
    watchedNoteId_ = noteId;
    openCount_ = 0;
    if (!noteId)
        return;
    watch_ = new QObject(this);
    auto apply = [this](const state::AsyncValue<QList<MergeRequestModel>>& value) {
        // While loading or failed, nothing is shown.
        int open = 0;
        // A value that comes with a loading or error state counts as none. Statuses of "open",
        // "closed" and "open" give 2.
        if (const auto* requests = value.valueOrNull(); requests && !value.isLoading() && !value.hasError()) {
            for (const MergeRequestModel& r : *requests)
                open += r.status == QLatin1String("open") ? 1 : 0;
        }
        openCount_ = open;
        refresh();
    };
    // The value returned by watch is applied straight away, and the same lambda takes the later
    // ones.
    apply(container_.watch(mergeRequestsProvider(*noteId), watch_, apply));
}

void NoteFloatingActions::refresh()
{
    const bool shared = note_ && note_->isShared;
    const bool owner = shared && note_->creatorId == userId_;
    // The creator of a shared note with 2 open requests gets this button with the badge 2; for
    // other users nothing is watched and the count stays 0.
    mergeList_->setVisible(owner && openCount_ > 0);
    badge_->setText(QString::number(openCount_));
    mergeRequest_->setVisible(shared);
    comments_->setVisible(shared);
    history_->setVisible(shared);
    donation_->setVisible(shared);
    startChat_->setVisible(note_.has_value() && !chatPanelOpen_);
    setVisible(note_.has_value());
    // Hiding or showing buttons leaves the relayout to a posted event. Running it now lets
    // adjustSize measure the current set of buttons, and listeners of the signal then find the new
    // size.
    layout()->activate();
    adjustSize();
    emit layoutChanged();
}

} // namespace vantorel::notes
