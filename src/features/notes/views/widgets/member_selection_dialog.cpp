/*
 * Lets the user tick people from a list loaded in the background and reports the confirmed ids
 * through a signal. The choice lives in selected_: ticks and chip removals go through setTicked,
 * which changes it and calls rebuild, and rebuild recreates chips, cards and button state from
 * selected_, users_ and the search text. The constructor creates the fixed frame first, because
 * rebuild uses its widgets, then starts loadUsers, which fills users_ and rebuilds again. Confirm
 * stores the result before accepting; a close without Confirm emits an empty optional.
 */
#include "features/notes/views/widgets/member_selection_dialog.h"

#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "common/widgets/user_avatar.h"
#include "features/notes/views/widgets/dark_search_field.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/flow_layout.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/users/repositories/user_repository.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

const QSize dialogSize(500, 600);
constexpr int dialogRadius = 12;

// lowerQuery must already be lower case, since text alone is lowered here: "Ann" contains "an" but
// not "AN".
bool containsLower(const QString& text, const QString& lowerQuery) { return text.toLower().contains(lowerQuery); }

} // namespace

MemberSelectionDialog::MemberSelectionDialog(state::ProviderContainer& container, const QStringList& initialSelectedIds,
                                             QString ownerId, QWidget* parent)
    : AppDialog(parent), container_(container), ownerId_(std::move(ownerId))
{
    setObjectName(QStringLiteral("memberSelectionDialog"));
    // Duplicates are dropped and the first place is kept: a, b, a gives a, b. Otherwise the count
    // in the chips title would be too high.
    for (const QString& id : initialSelectedIds)
        if (!selected_.contains(id))
            selected_.append(id);
    setCornerRadius(dialogRadius);
    setCardColor(common::palette::notesDarkPanel);
    card()->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"
                                         "QCheckBox { color: white; }"));
    resizeCard(dialogSize);
    // Equal minimum and maximum fix the card at 500 by 600, so growing chips or a short list do
    // not resize it.
    setCardMinimumSize(dialogSize);
    setCardMaximumSize(dialogSize);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Share with Members"), body);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("memberDialogClose"));
    close->setIcon(icons::icon(icons::material::close, Qt::white));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    search_ = darkSearchField(QStringLiteral("memberSearch"), QStringLiteral("Search users..."), body,
                              {.clearButton = false});
    // The field is not among the parts rebuild replaces, so it keeps its focus and cursor while
    // the cards below change.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(search_);

    chipsBox_ = new QFrame(body);
    chipsBox_->setObjectName(QStringLiteral("memberChipsBox"));
    chipsBox_->setStyleSheet(QStringLiteral("#memberChipsBox { background: %1; border-radius: 8px; }")
                                 .arg(common::palette::notesDarkField.name()));
    auto* chipsColumn = new QVBoxLayout(chipsBox_);
    auto* chipsHeader = new QHBoxLayout;
    auto* people = new QLabel(chipsBox_);
    icons::setLabelIcon(people, icons::material::people, 18, Qt::white);
    chipsHeader->addWidget(people);
    chipsTitle_ = new QLabel(chipsBox_);
    chipsTitle_->setObjectName(QStringLiteral("memberChipsTitle"));
    chipsHeader->addWidget(chipsTitle_, 1);
    chipsColumn->addLayout(chipsHeader);
    chips_ = new QWidget(chipsBox_);
    new common::FlowLayout(chips_, 6);
    chipsColumn->addWidget(chips_);
    column->addWidget(chipsBox_);

    column->addWidget(new QLabel(QStringLiteral("Add more members"), body));

    listArea_ = new QStackedWidget(body);
    spinner_ = new QWidget(listArea_);
    auto* spinnerLayout = new QVBoxLayout(spinner_);
    spinnerLayout->addWidget(new common::CustomLoadingIndicator(28, QColor(Qt::white), spinner_), 0, Qt::AlignCenter);
    noUsers_ = new QLabel(QStringLiteral("No users found"), listArea_);
    noUsers_->setObjectName(QStringLiteral("memberNoUsers"));
    noUsers_->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(listArea_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(6);
    scroll->setWidget(list_);
    // The order of these three pages matters, because rebuild switches by index: 0 spinner, 1 no
    // users, 2 the cards.
    listArea_->addWidget(spinner_);
    listArea_->addWidget(noUsers_);
    listArea_->addWidget(scroll);
    column->addWidget(listArea_, 1);
    setBody(body);

    addButton(QStringLiteral("Cancel"), QStringLiteral("memberCancel"), Reject);
    confirm_ = addButton(QStringLiteral("Confirm"), QStringLiteral("memberConfirm"), Default);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (selected_.isEmpty())
            return;
        // This must come before accept, because accept emits finished, whose handler below sends
        // result_ out.
        result_ = selected_;
        accept();
    });
    connect(this, &QDialog::finished, this, [this] { emit membersChosen(result_); });

    // This first pass shows the spinner, since loading_ is still true. Initial ids already count
    // in the title but get no chips until their users are loaded.
    rebuild();
    async::runDetached([this] { return loadUsers(); }, "loading the users");
}

QCoro::Task<> MemberSelectionDialog::loadUsers()
{
    // The dialog may be destroyed while the fetch is suspended, so the guard is taken before
    // co_await and tested on both the success and the failure path before members are touched
    // again. The local shared_ptr keeps the repository alive meanwhile.
    QPointer<MemberSelectionDialog> self(this);
    std::shared_ptr<users::UserRepository> repository = container_.read(users::userRepo);
    try {
        QList<users::UserProfileModel> loaded = co_await repository->fetchAllUser();
        if (!self)
            co_return;
        users_ = std::move(loaded);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        if (common::SnackBarHost* host = common::findSnackBarHost(parentWidget() ? parentWidget() : this))
            host->showSnackBar(QStringLiteral("사용자 목록을 불러오는데 실패했습니다: ") + QString::fromUtf8(error.what()),
                               std::chrono::seconds(3));
    }
    // A failed load also arrives here: users_ stays empty, so the list shows "No users found"
    // instead of a spinner that keeps turning.
    loading_ = false;
    rebuild();
}

QList<users::UserProfileModel> MemberSelectionDialog::filteredUsers() const
{
    const QString query = search_->text().toLower();
    QList<users::UserProfileModel> kept;
    for (const users::UserProfileModel& user : users_) {
        // The owner is skipped before the text test, so a matching search does not bring the owner
        // back.
        if (user.id == ownerId_)
            continue;
        // realName is optional and takes part when it is set; a missing one simply does not match.
        if (query.isEmpty() || containsLower(user.userName, query) ||
            (user.realName && containsLower(*user.realName, query)) || containsLower(user.email, query))
            kept.append(user);
    }
    return kept;
}

void MemberSelectionDialog::setTicked(const QString& userId, bool ticked)
{
    // Ticking an id twice keeps its place, and unticking an absent id changes nothing in
    // selected_. A new tick goes to the end: from a, b, c, unticking a and ticking it again gives
    // b, c, a.
    if (ticked && !selected_.contains(userId))
        selected_.append(userId);
    else if (!ticked)
        selected_.removeAll(userId);
    rebuild();
}

void MemberSelectionDialog::rebuild()
{
    // Chips: each chosen id whose user is loaded.
    chipsBox_->setVisible(!selected_.isEmpty());
    // The title counts chosen ids, also those without a loaded user: 3 ids with 2 users loaded
    // give "Selected Members (3)" above 2 chips.
    chipsTitle_->setText(QStringLiteral("Selected Members (%1)").arg(selected_.size()));
    QLayout* flow = chips_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater(); // a chip's own click may be running
        }
        // takeAt passes ownership of the layout item to this loop, while the widget still belongs
        // to its parent, so the two are disposed of separately.
        delete item;
    }
    for (const QString& id : selected_) {
        const auto user = std::find_if(users_.cbegin(), users_.cend(), [&](const auto& u) { return u.id == id; });
        if (user == users_.cend())
            continue;
        auto* chip = new QFrame(chips_);
        chip->setObjectName(QStringLiteral("memberChip:") + id);
        chip->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border-radius: 14px; }").arg(common::palette::notesDarkChip.name()));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(4, 2, 6, 2);
        row->setSpacing(6);
        row->addWidget(common::roundAvatar(20, common::avatarInitial(user->userName, QStringLiteral("?")), common::avatarPicture(user->avatarUrl, user->hasAvatar), {}, chip));
        row->addWidget(new QLabel(user->userName, chip));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("memberChipRemove"));
        remove->setIcon(icons::icon(icons::material::close, Qt::white));
        remove->setIconSize({14, 14});
        remove->setAutoRaise(true);
        // The id is captured as a copy, because the loop variable refers to an element of
        // selected_, which setTicked removes.
        connect(remove, &QToolButton::clicked, this, [this, id] { setTicked(id, false); });
        row->addWidget(remove);
        flow->addWidget(chip);
    }

    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // One of these cards may hold the tick box whose toggled signal led here, so deletion
            // waits for the event loop and hide takes the card off the screen at once.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const QList<users::UserProfileModel> shown = filteredUsers();
    for (const users::UserProfileModel& user : shown) {
        auto* card = new QFrame(list_);
        card->setObjectName(QStringLiteral("memberCard:") + user.id);
        // The object name contains a colon, which a style sheet would read as the start of a
        // state, so the selector escapes it.
        card->setStyleSheet(QStringLiteral("QFrame#memberCard\\:%1 { background: %2; border-radius: 8px; }")
                                .arg(user.id, common::palette::notesDarkField.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 6, 8, 6);
        auto* tick = new QCheckBox(card);
        tick->setObjectName(QStringLiteral("memberTick"));
        // The state is set before toggled is connected; in the other order a chosen user's box
        // would call setTicked and start a second rebuild inside this one.
        tick->setChecked(selected_.contains(user.id));
        connect(tick, &QCheckBox::toggled, this, [this, id = user.id](bool on) { setTicked(id, on); });
        row->addWidget(tick);
        row->addWidget(common::roundAvatar(32, common::avatarInitial(user.userName, QStringLiteral("?")), common::avatarPicture(user.avatarUrl, user.hasAvatar), {}, card));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* name = new QLabel(user.userName, card);
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        auto* email = new QLabel(user.email, card);
        email->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey400.name()));
        names->addWidget(name);
        names->addWidget(email);
        row->addLayout(names, 1);
        listLayout_->addWidget(card);
    }
    // The stretch takes the spare height and keeps a few cards at the top. It has no widget, which
    // is why the clearing loop above tests widget() first.
    listLayout_->addStretch(1);
    // Loading wins over an empty list, so "No users found" does not appear before the fetch has
    // ended.
    listArea_->setCurrentIndex(loading_ ? 0 : shown.isEmpty() ? 1 : 2);

    confirm_->setEnabled(!selected_.isEmpty());
    confirm_->setStyleSheet(selected_.isEmpty() ? QStringLiteral("color: %1;").arg(colors::grey.name())
                                                : QStringLiteral("color: %1; font-weight: bold;").arg(colors::blue.name()));
}

} // namespace vantorel::notes
