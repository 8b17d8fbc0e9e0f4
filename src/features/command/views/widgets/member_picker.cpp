/*
 * Lets the user search for people by name or email and collect them as chips. Typing schedules a
 * delayed check, which calls searchUsers; that fetches the users, filters them here and stores the
 * matches. Taps on rows and chips change the selection and emit selectionChanged. Every path ends
 * in rebuild(), which redraws rows, state page and chips from the stored results, selection, error
 * and searching flag, so state has to be changed before it is called. The selection is held twice,
 * as an ordered list for the chips and as ids for quick lookup, and both must change together.
 */
#include "features/command/views/widgets/member_picker.h"

#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/flow_layout.h"
#include "core/error_text.h"
#include "common/widgets/user_avatar.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/space_widgets.h"
#include "features/users/repositories/user_repository.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

MemberPicker::MemberPicker(state::ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent), container_(container), options_(std::move(options))
{
    setObjectName(QStringLiteral("memberPicker"));
    // The delay sits in a replaceable function. With the picker as the timer's context, a pending
    // check is dropped when the picker is destroyed.
    scheduleCheck = [this](std::function<void()> check) { QTimer::singleShot(debounce, this, std::move(check)); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(style::label(QStringLiteral("멤버 추가"), style::whiteAt(0.7), 13, true));
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("memberSearchField"));
    field_->setPlaceholderText(QStringLiteral("사용자 이름 또는 이메일로 검색"));
    field_->addAction(icons::icon(icons::material::search, style::whiteAt(0.54)), QLineEdit::LeadingPosition);
    QAction* clear = field_->addAction(icons::icon(icons::material::clear, style::whiteAt(0.54)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("memberSearchClear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        // Empties the field and the results; no search follows, the error line stays.
        setFieldQuietly(QString());
        results_.clear();
        rebuild();
    });
    // This runs for quiet changes as well, so the clear icon follows the text even when no search
    // is wanted.
    connect(field_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        onTextChanged(text);
    });
    // Return searches at once, without the delay. The returned task can be dropped, because a
    // QCoro coroutine starts immediately and runs on without its task object.
    connect(field_, &QLineEdit::returnPressed, this, [this] { searchUsers(field_->text()); });
    column->addWidget(field_);

    // The page order matters, as rebuild() picks pages by index: 0 nothing, 1 loading, 2 error, 3
    // results.
    state_ = new QStackedWidget;
    state_->addWidget(new QWidget); // nothing
    state_->addWidget(new common::CustomLoadingIndicator(24, Qt::white));
    errorLabel_ = style::label(QString(), colors::red, 12);
    errorLabel_->setObjectName(QStringLiteral("memberSearchError"));
    errorLabel_->setWordWrap(true);
    state_->addWidget(errorLabel_);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("memberResults"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#memberResults { background: %1; border-radius: 8px; }").arg(style::css(style::surface)));
    auto* holder = new QWidget;
    resultList_ = new QVBoxLayout(holder);
    resultList_->setContentsMargins(4, 4, 4, 4);
    resultList_->setSpacing(2);
    scroll->setWidget(holder);
    state_->addWidget(scroll);
    column->addWidget(state_);

    chipsArea_ = new QWidget;
    auto* chipsColumn = new QVBoxLayout(chipsArea_);
    chipsColumn->setContentsMargins(0, 8, 0, 0);
    chipsColumn->addWidget(style::label(QStringLiteral("선택된 멤버"), style::whiteAt(0.7), 13, true));
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("memberChips"));
    box->setStyleSheet(QStringLiteral("QFrame#memberChips { background: %1; border-radius: 8px; }").arg(style::css(style::surface)));
    chips_ = new common::FlowLayout(box, 8);
    chips_->setContentsMargins(8, 8, 8, 8);
    chipsColumn->addWidget(box);
    column->addWidget(chipsArea_);
    rebuild();
}

QStringList MemberPicker::selectedIds() const
{
    QStringList ids;
    for (const users::UserProfileModel& m : selected_)
        ids.append(m.id);
    return ids;
}

// Replaces the selection without emitting selectionChanged, so a caller that presets members is
// not notified of its own change. Ids are expected to be unique: a repeated one would show two
// chips, and removing either drops both.
void MemberPicker::setSelectedMembers(QList<users::UserProfileModel> members)
{
    selected_ = std::move(members);
    selectedIds_.clear();
    for (const users::UserProfileModel& m : selected_)
        selectedIds_.insert(m.id, true);
    rebuild();
}

// Leaves the search text and the error line as they are, and emits no signal.
void MemberPicker::clearAll()
{
    selected_.clear();
    selectedIds_.clear();
    results_.clear();
    rebuild();
}

void MemberPicker::setFieldQuietly(const QString& text)
{
    // setText emits textChanged before it returns, so the flag needs to be up only for this one
    // call.
    quiet_ = true;
    field_->setText(text);
    quiet_ = false;
}

void MemberPicker::onTextChanged(const QString& text)
{
    if (quiet_)
        return;
    const QPointer<MemberPicker> self(this);
    // Earlier checks are not cancelled: each searches only if the field still holds its text.
    scheduleCheck([self, text] {
        // Typing "ki" and then "kim" in quick succession schedules two checks. The first finds
        // "kim" in the field and does nothing; the second searches.
        if (self && self->field_->text() == text)
            self->searchUsers(text);
    });
}

// The query is taken by value because the coroutine outlives the call, and a reference to the
// caller's string could dangle after the first suspension.
QCoro::Task<> MemberPicker::searchUsers(QString query)
{
    const QPointer<MemberPicker> self(this);
    // An empty query would match everyone, since every string contains the empty one; it resets
    // the picker instead, without a fetch.
    if (query.isEmpty()) {
        results_.clear();
        searching_ = false;
        error_.clear();
        rebuild();
        emit searched();
        co_return;
    }
    // Earlier results stay stored during the search; the loading page merely covers them.
    searching_ = true;
    error_.clear();
    rebuild();
    std::exception_ptr failure;
    QList<users::UserProfileModel> kept;
    try {
        const std::shared_ptr<users::UserRepository> repository = container_.read(users::userRepo);
        const QList<users::UserProfileModel> all = co_await repository->fetchAllUser();
        // The picker may be destroyed during the fetch, so no member may be touched before this
        // check.
        if (!self)
            co_return;
        const QString needle = query.toLower();
        for (const users::UserProfileModel& user : all) {
            if (options_.excluded && options_.excluded(user))
                continue;
            // In edit mode selected users are left out of the results; otherwise they stay listed
            // with their box ticked.
            if (options_.editMode && selectedIds_.contains(user.id))
                continue;
            // Both sides are lowered, so "KIM" finds the name "Kimberly" as well as an address
            // containing "kim". The query is not trimmed, so its spaces count.
            if (user.userName.toLower().contains(needle) || user.email.toLower().contains(needle))
                kept.append(user);
        }
    } catch (...) {
        // Only stored here: a failure can also arrive after the picker is gone, and the check
        // below covers both outcomes before any member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    searching_ = false;
    // A failure keeps the earlier results, but the error page takes precedence over them. The
    // searched signal follows success and failure alike.
    if (failure) {
        const QString message = messageOf(failure);
        vlog::error("사용자 검색 오류: ", message);
        error_ = QStringLiteral("사용자 검색 중 오류가 발생했습니다: ") + message;
    } else {
        results_ = kept;
    }
    rebuild();
    emit searched();
}

// The user must not be an element of the picker's own lists, because removeIf shifts those
// elements while the id is still being compared. The row handlers pass their own copies.
void MemberPicker::toggleUserSelection(const users::UserProfileModel& user)
{
    if (selectedIds_.contains(user.id)) {
        selected_.removeIf([&](const users::UserProfileModel& m) { return m.id == user.id; });
        selectedIds_.remove(user.id);
    } else {
        selected_.append(user);
        selectedIds_.insert(user.id, true);
    }
    // Edit mode treats a pick as finished: the user leaves the results and the field is emptied
    // without a new search, while the other matches stay for further picks.
    if (options_.editMode) {
        results_.removeIf([&](const users::UserProfileModel& r) { return r.id == user.id; });
        setFieldQuietly(QString());
    }
    rebuild();
    emit selectionChanged();
}

void MemberPicker::removeMember(const users::UserProfileModel& user)
{
    selected_.removeIf([&](const users::UserProfileModel& m) { return m.id == user.id; });
    selectedIds_.remove(user.id);
    rebuild();
    emit selectionChanged();
}

void MemberPicker::rebuild()
{
    // A layout item does not own its widget, so both are disposed of separately. The closing
    // stretch is an item without a widget, hence the check.
    while (QLayoutItem* item = resultList_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (const users::UserProfileModel& user : results_) {
        auto* row = new TapFrame; // a tap anywhere on it toggles the user
        row->setObjectName(QStringLiteral("memberResultRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->addWidget(common::roundAvatar(32, common::avatarInitial(user.userName, QStringLiteral("?")), common::avatarPicture(user.avatarUrl, user.hasAvatar), {.fill = common::themecolors::blue600}));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* name = style::label(user.userName, Qt::white, 14);
        name->setObjectName(QStringLiteral("memberResultName"));
        texts->addWidget(name);
        texts->addWidget(style::label(user.email, colors::grey, 11));
        line->addLayout(texts, 1);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("memberResultCheck"));
        box->setChecked(isUserSelected(user.id));
        line->addWidget(box);
        const users::UserProfileModel copy = user;
        const QPointer<MemberPicker> self(this);
        // Toggling leads to rebuild(), which discards this very row. The zero timer lets the
        // current mouse event finish first, and the user is copied because results_ may have
        // changed by then.
        const auto toggle = [self, copy] {
            if (self)
                QTimer::singleShot(0, self, [self, copy] {
                    if (self)
                        self->toggleUserSelection(copy);
                });
        };
        row->onTap = toggle;
        // The clicked signal reports only user clicks, so setting the tick from code never toggles
        // anyone. The box flips itself on a click, and the rebuild then sets it from the
        // selection.
        connect(box, &QCheckBox::clicked, row, toggle);
        resultList_->addWidget(row);
    }
    resultList_->addStretch();
    errorLabel_->setText(error_);
    // Loading wins over an error, and an error over results: five old matches followed by a failed
    // search show the error page.
    if (searching_)
        state_->setCurrentIndex(1);
    else if (!error_.isEmpty())
        state_->setCurrentIndex(2);
    else if (!results_.isEmpty())
        state_->setCurrentIndex(3);
    else
        state_->setCurrentIndex(0);
    // Hidden rather than left blank, so the empty page takes no room in the column.
    state_->setVisible(state_->currentIndex() != 0);

    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (const users::UserProfileModel& member : selected_) {
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("memberChip"));
        chip->setStyleSheet(QStringLiteral("QFrame#memberChip { background: %1; border-radius: 14px; }").arg(style::css(style::field)));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(10, 4, 4, 4);
        line->setSpacing(4);
        QLabel* name = style::label(member.userName, Qt::white, 13);
        name->setObjectName(QStringLiteral("memberChipName"));
        line->addWidget(name);
        QToolButton* remove = style::iconButton(icons::material::close, style::whiteAt(0.7), QString(), QStringLiteral("memberChipRemove"), 14);
        const users::UserProfileModel copy = member;
        const QPointer<MemberPicker> self(this);
        // Deferred for the same reason as the row taps: removal rebuilds the chips and discards
        // the one whose button was clicked.
        connect(remove, &QToolButton::clicked, chip, [self, copy] {
            if (self)
                QTimer::singleShot(0, self, [self, copy] {
                    if (self)
                        self->removeMember(copy);
                });
        });
        line->addWidget(remove);
        chips_->addWidget(chip);
    }
    // The heading sits in the same area, so it disappears together with the last chip.
    chipsArea_->setVisible(!selected_.isEmpty());
}

} // namespace vantorel::command
