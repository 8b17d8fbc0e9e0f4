/*
 * Shows the spaces as a grid of cards under tabs and a search field, and gathers the chosen ids in
 * the list behind selectedSpaceIds(). Search, tab changes, selection, the spaces provider and the
 * owners' profiles all lead to rebuild(), which throws the old grid away and builds a new one from
 * the current state. Nothing kept in a card survives that, so what must last lives in query_, the
 * tab bar or the shared list. Creating, viewing and deleting a space run as coroutines that wait
 * on further dialogs; they leave the grid alone, which follows spacesStreamProvider instead.
 */
#include "features/command/views/widgets/space_screen_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/flow_layout.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/log.h"
#include "core/error_text.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "features/command/models/space_model.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/space_card_screen.h"
#include "features/command/views/widgets/space_dialog.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/space_widgets.h"
#include "features/users/view_models/user_providers.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

namespace {

// Each change of the text restarts this wait: keys at 0, 200 and 400 ms give one rebuild, at 700
// ms.
constexpr std::chrono::milliseconds kSearchDelay{300};

} // namespace

// The position and the wording both carry meaning. rebuild() treats index 0 as the user's own
// spaces and compares the other labels with SpaceModel::category, so a reworded label no longer
// matches spaces stored under the old one.
const QStringList& spaceTabs()
{
    static const QStringList tabs{QStringLiteral("내 공간"), QStringLiteral("재무"), QStringLiteral("법률"), QStringLiteral("금융"),
                                  QStringLiteral("행정"), QStringLiteral("기타")};
    return tabs;
}

// Callers edit the one list through the reference, and nothing is signalled when it changes. While
// the dialog is open, an edit has to be followed by scheduleRebuild() for the cards and the header
// to show it.
QStringList& selectedSpaceIds()
{
    static QStringList ids;
    return ids;
}

// The width is that of the window, not of the dialog, and the limits belong to the larger step:
// 599 gives 160 x 130, 600 gives 200 x 145 and 1000 gives 250 x 160.
QSize SpaceScreenDialog::cardSize(int w)
{
    return w < 600 ? QSize(160, 130) : w < 1000 ? QSize(200, 145) : QSize(250, 160);
}

// Breaks at the same widths as cardSize() and has the same heights, so the create card lines up
// with the space cards beside it.
QSize SpaceScreenDialog::createCardSize(int w)
{
    return w < 600 ? QSize(140, 130) : w < 1000 ? QSize(160, 145) : QSize(180, 160);
}

// Here the limits belong to the smaller step, unlike in cardSize(). A window 800 wide gives a
// dialog of 720, one 801 wide gives 680, so the dialog narrows as the window passes a limit.
double SpaceScreenDialog::widthShare(int w) { return w <= 800 ? 0.9 : w <= 1200 ? 0.85 : 0.7; }

SpaceScreenDialog::SpaceScreenDialog(state::ProviderContainer& container, QWidget* parent)
    : AppDialog(parent), container_(container), rebuildLater_(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("spaceScreenDialog"));
    style::darkDialog(this);
    setPadding(16);
    titleLabel()->hide();
    // Has to come before the first rebuild(), which reads the list for the count and the check
    // marks.
    selectedSpaceIds().clear();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget;
    header->setFixedHeight(56);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->addWidget(style::iconLabel(icons::material::folder, 24, style::accent));
    headerLine->addWidget(style::label(QStringLiteral("Spaces"), Qt::white, 20, true));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("spaceSearchField"));
    search_->setFixedHeight(36);
    search_->setPlaceholderText(QStringLiteral("공간 검색"));
    search_->addAction(icons::icon(icons::material::search, style::whiteAt(0.54)), QLineEdit::LeadingPosition);
    headerLine->addWidget(search_, 1);
    count_ = style::label(QString(), Qt::white, 13);
    count_->setObjectName(QStringLiteral("spaceSelectedCount"));
    headerLine->addWidget(count_);
    use_ = style::filledButton(QStringLiteral("사용하기"), style::accent, QStringLiteral("spaceUseButton"));
    // result_ is filled before accept() ends the dialog, so it is there for whoever was waiting
    // for the answer. Dismissing the dialog does not pass through here and leaves result_ without
    // a value.
    connect(use_, &QPushButton::clicked, this, [this] {
        result_ = selectedSpaceIds(); // a copy: a later selector empties the shared list
        accept();
    });
    headerLine->addWidget(use_);
    column->addWidget(header);

    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(kSearchDelay);
    connect(search_, &QLineEdit::textChanged, this, [this] { debounce_->start(); });
    connect(debounce_, &QTimer::timeout, this, [this] {
        // query_ changes only when the wait ends or Enter is pressed, so a rebuild for another
        // reason in between still filters by the last applied text, not by half-typed input.
        query_ = search_->text();
        rebuild();
    });
    // Enter applies the search at once.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Cancels the wait still running from the last keystroke, which would otherwise build the
        // same grid a second time.
        debounce_->stop();
        query_ = search_->text();
        rebuild();
    });

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("spaceTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    for (const QString& tab : spaceTabs())
        tabs_->addTab(tab);
    // Connected only after the tabs are in: the first tab added to an empty QTabBar becomes
    // current and emits currentChanged, which would run rebuild() before page_ is set.
    connect(tabs_, &QTabBar::currentChanged, this, [this] { rebuild(); });
    column->addWidget(tabs_);
    page_ = new QVBoxLayout;
    column->addLayout(page_, 1);
    setBody(body);

    const QSize window = windowSize();
    // The size is a share of the window, capped to leave 16 px on each side. A window of 1000 x
    // 700 gives 850 x 560; one 300 wide would give 270 and is cut to 268.
    if (window.isValid())
        resizeCard(QSize(int(window.width() * widthShare(window.width())), int(window.height() * 0.8)).boundedTo(window - QSize(32, 32)));
    // The new value is ignored here because rebuild() reads the provider itself, whatever the
    // reason it runs for.
    container_.watch(spacesStreamProvider, this, [this](const auto&) { scheduleRebuild(); });
    rebuild();
}

QString SpaceScreenDialog::ownId() const { return container_.read(common::signedInUserIdProvider); }

int SpaceScreenDialog::currentTab() const { return tabs_->currentIndex(); }

// A changed index makes the tab bar emit currentChanged, so the grid is already rebuilt when this
// returns; setting the current index again does nothing.
void SpaceScreenDialog::setCurrentTab(int index) { tabs_->setCurrentIndex(index); }

// The order of choosing is kept, and choosing again moves an id to the end: with A and B chosen,
// toggling A twice leaves B, A.
void SpaceScreenDialog::toggleSelection(const QString& spaceId)
{
    QStringList& ids = selectedSpaceIds();
    if (ids.contains(spaceId))
        ids.removeAll(spaceId);
    else
        ids.append(spaceId);
    scheduleRebuild();
}

// The count covers the whole shared list, including spaces that the current tab or search hides.
// With nothing chosen the use button disappears together with the count.
void SpaceScreenDialog::updateHeader()
{
    const qsizetype n = selectedSpaceIds().size();
    count_->setText(QStringLiteral("%1개 선택됨").arg(n));
    count_->setVisible(n > 0);
    use_->setVisible(n > 0);
}

void SpaceScreenDialog::scheduleRebuild() { rebuildLater_.schedule(); }

// Replaces the grid with one for the current tab, query and selection. A list value goes before an
// error, and the spinner shows only when there is neither. Each way out emits rebuilt() after the
// new content is in place.
void SpaceScreenDialog::rebuild()
{
    updateHeader();
    // The old cards live on until the event loop deletes them. Emptying the map first makes
    // eventFilter() ignore them and keeps no pointers to buttons about to go.
    deleteButtons_.clear();
    // deleteLater() rather than delete, as a signal from one of the old cards may still be
    // running. The layout drops the old area by itself when it is destroyed.
    if (content_)
        content_->deleteLater();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    content_ = scroll;
    auto* holder = new QWidget;
    scroll->setWidget(holder);
    page_->addWidget(scroll);
    const int tab = tabs_->currentIndex();
    // Kept in a local because list is obtained from it and is used until the filter loop ends.
    const state::AsyncValue<QList<SpaceModel>> spaces = container_.read(spacesStreamProvider);
    const QList<SpaceModel>* list = spaces.valueOrNull();
    if (!list) {
        auto* column = new QVBoxLayout(holder);
        if (const Error* error = spaces.error()) {
            QLabel* text = style::label((tab == 0 ? QStringLiteral("공간 로드 오류: ") : QStringLiteral("공유 공간 로드 오류: ")) + error->message(),
                                        colors::red, 13);
            text->setObjectName(QStringLiteral("spaceLoadError"));
            column->addWidget(text, 0, Qt::AlignCenter);
        } else {
            column->addWidget(new common::CustomLoadingIndicator(24, Qt::white), 0, Qt::AlignCenter);
        }
        emit rebuilt();
        return;
    }
    const QString me = ownId();
    const QString needle = query_.toLower();
    QList<SpaceModel> kept;
    for (const SpaceModel& space : *list) {
        // The search ignores case and accepts a hit in either the title or the description; an
        // empty query lets every space through.
        if (!needle.isEmpty() && !space.title.toLower().contains(needle) && !space.description.toLower().contains(needle))
            continue;
        if (tab == 0) {
            if (space.ownerId == me)
                kept.append(space);
            continue;
        }
        // The category tabs hold other people's spaces only, either public or with the user as a
        // member. The user's own public space in a category therefore shows under the first tab
        // and not under that category.
        const bool shared = space.visibility == QLatin1String("public") || space.members.contains(me);
        if (space.ownerId != me && shared && space.category == spaceTabs().value(tab))
            kept.append(space);
    }
    // The first tab skips this message even when the search finds nothing, since it still has the
    // create card to show.
    if (tab != 0 && kept.isEmpty()) {
        auto* column = new QVBoxLayout(holder);
        QLabel* text = style::label(QStringLiteral("이 카테고리에 공유된 공간이 없습니다."), style::whiteAt(0.54), 14);
        text->setObjectName(QStringLiteral("spaceEmptyCategory"));
        column->addWidget(text, 0, Qt::AlignCenter);
        emit rebuilt();
        return;
    }
    auto* flow = new common::FlowLayout(holder, 16);
    flow->setContentsMargins(0, 8, 0, 8);
    if (tab == 0)
        flow->addWidget(buildCreateCard());
    for (const SpaceModel& space : kept)
        flow->addWidget(buildCard(space, holder));
    emit rebuilt();
}

QWidget* SpaceScreenDialog::buildCreateCard()
{
    const int w = windowSize().width();
    const bool small = w < 600;
    auto* card = new TapFrame;
    card->setObjectName(QStringLiteral("spaceCreateCard"));
    card->setFixedSize(createCardSize(w));
    card->setCursor(Qt::PointingHandCursor);
    // The selector names the card because QLabel is a QFrame too: a plain QFrame rule would draw
    // the dashed border around the labels inside as well.
    card->setStyleSheet(QStringLiteral("QFrame#spaceCreateCard { background: %1; border: 1px dashed %2; border-radius: 12px; }")
                            .arg(style::css(style::surface), style::css(style::whiteAt(0.3))));
    auto* column = new QVBoxLayout(card);
    column->addStretch();
    column->addWidget(style::iconLabel(icons::material::add, small ? 24 : 32, Qt::white), 0, Qt::AlignCenter);
    column->addWidget(style::label(QStringLiteral("공간 만들기"), Qt::white, small ? 13 : 14, true), 0, Qt::AlignCenter);
    QLabel* hint = style::label(QStringLiteral("소소를 생성하고\n다른 사람을 초대하세요."), style::whiteAt(0.54), small ? 10 : 12);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch();
    // The returned task is dropped; a QCoro task starts at once and runs on without its handle.
    card->onTap = [this] { openCreate(); };
    return card;
}

QWidget* SpaceScreenDialog::buildCard(const SpaceModel& space, QWidget* owner)
{
    // Turned into a hash for lookup by key; a key that is absent reads as an empty string.
    QHash<QString, QString> display;
    for (const auto& [key, value] : space.toDisplayMap())
        display.insert(key, value);
    const QString id = display.value(QStringLiteral("id"));
    const bool selected = selectedSpaceIds().contains(id);
    auto* card = new TapFrame;
    card->setObjectName(QStringLiteral("spaceCard"));
    card->setProperty("spaceId", id);
    card->setFixedSize(cardSize(windowSize().width()));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#spaceCard { background: %1; border-radius: 12px; %2 }")
                            .arg(style::css(style::surface),
                                 selected ? QStringLiteral("border: 2px solid %1;").arg(style::css(style::lightBlue)) : QStringLiteral("border: none;")));
    // The id is captured by copy, since space refers to an element of a list local to rebuild()
    // that is gone by the time of a tap.
    card->onTap = [this, id] { toggleSelection(id); };
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("spaceCardCheck"));
    box->setChecked(selected);
    // Connected after setChecked(), so restoring the mark does not count as a click. The handler
    // follows the box's new state instead of toggling, which keeps an id from being listed twice.
    connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
        QStringList& ids = selectedSpaceIds();
        if (on && !ids.contains(id))
            ids.append(id);
        if (!on)
            ids.removeAll(id);
        scheduleRebuild();
    });
    top->addWidget(box);
    // This is the display text, not the raw value such as "public" that rebuild() tests, so these
    // comparisons must follow the wording of toDisplayMap(). Another text simply gets no icon.
    const QString label = display.value(QStringLiteral("visibility"));
    if (label == QStringLiteral("멤버만"))
        top->addWidget(style::iconLabel(icons::material::groups, 16, style::whiteAt(0.7)));
    else if (label == QStringLiteral("비공개"))
        top->addWidget(style::iconLabel(icons::material::lock, 16, style::whiteAt(0.7)));
    else if (label == QStringLiteral("공개"))
        top->addWidget(style::iconLabel(icons::material::share, 16, style::whiteAt(0.7)));
    auto* title = new common::ElidedLabel(display.value(QStringLiteral("title")));
    title->setObjectName(QStringLiteral("spaceCardTitle"));
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    top->addWidget(title, 1);
    const QString ownerId = display.value(QStringLiteral("owner_id"));
    // Only the owner gets a delete button. The test for empty keeps a space without an owner from
    // matching an empty user id.
    if (!ownerId.isEmpty() && ownerId == ownId()) {
        QToolButton* remove = style::iconButton(icons::material::close, style::whiteAt(0.7), QString(), QStringLiteral("spaceCardDelete"), 14);
        remove->hide();
        connect(remove, &QToolButton::clicked, this, [this, id] { confirmDelete(id); });
        top->addWidget(remove);
        deleteButtons_.insert(card, remove);
        // Makes Qt send the hover events by which eventFilter() shows and hides the button.
        card->setAttribute(Qt::WA_Hover);
        card->installEventFilter(this);
    }
    column->addLayout(top);
    QLabel* description = style::label(display.value(QStringLiteral("description")), style::whiteAt(0.7), 12);
    description->setWordWrap(true);
    // Leaves room for three lines: a line spacing of 15 px gives 47.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3 + 2);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(description, 1);
    auto* bottom = new QHBoxLayout;
    auto* ownerBox = new QWidget;
    auto* ownerLine = new QHBoxLayout(ownerBox);
    ownerLine->setContentsMargins(0, 0, 0, 0);
    // The holder of this grid is passed as the owner, not the dialog, because each rebuild makes
    // new cards and watches anew. A profile that arrives later schedules a rebuild, which puts the
    // name in place of the spinner.
    const state::AsyncValue<users::UserProfileModel> profile =
        container_.watch(users::userProfileProvider(ownerId), owner, [this](const auto&) { scheduleRebuild(); });
    if (const users::UserProfileModel* p = profile.valueOrNull()) {
        ownerLine->addWidget(common::roundAvatar(20, common::avatarInitial(p->userName), common::avatarPicture(p->avatarUrl, p->hasAvatar), {.fill = common::themecolors::blue600}));
        auto* name = new common::ElidedLabel(p->userName);
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;").arg(style::css(style::whiteAt(0.7))));
        ownerLine->addWidget(name, 1);
    } else {
        ownerLine->addWidget(new common::CustomLoadingIndicator(24, style::whiteAt(0.54)));
    }
    bottom->addWidget(ownerBox, 1);
    QPushButton* details = style::textButton(QStringLiteral("상세보기"), style::accent, QStringLiteral("spaceCardDetails"));
    connect(details, &QPushButton::clicked, this, [this, id] { openDetails(id); });
    bottom->addWidget(details);
    column->addLayout(bottom);
    return card;
}

// Shows a card's delete button while the pointer is over it. Events are never swallowed here but
// passed on to AppDialog, so the card still handles them itself.
bool SpaceScreenDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* card = qobject_cast<QWidget*>(watched); card && deleteButtons_.contains(card)) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
            deleteButtons_.value(card)->show();
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            deleteButtons_.value(card)->hide();
    }
    return AppDialog::eventFilter(watched, event);
}

// The id is taken by value so that it lives in the coroutine's frame; the click handler that
// passed it is gone after the first wait.
QCoro::Task<> SpaceScreenDialog::confirmDelete(QString spaceId)
{
    const QPointer<SpaceScreenDialog> self(this);
    const bool yes = co_await confirm(this, QStringLiteral("공간 삭제"), QStringLiteral("이 공간을 정말 삭제하시겠습니까?"), QStringLiteral("취소"),
                                      QStringLiteral("삭제"), colors::red, QStringLiteral("spaceDelete"));
    // The dialog may have been destroyed during the question, so self is tested before any member
    // is used.
    if (!self || !yes)
        co_return;
    std::exception_ptr failure;
    try {
        SpacesViewModel& spaces = container_.notifier(spacesProvider);
        co_await spaces.deleteSpace(spaceId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again after the second wait. Success needs no step here, as the card goes when the
    // provider delivers a list without the space.
    if (failure && self)
        common::showSnackBar(this, QStringLiteral("공간 삭제 실패: ") + messageOf(failure), common::SnackBarColor::red);
}

// The answer is dropped and nothing after the wait touches this dialog, so it needs no QPointer as
// confirmDelete() does.
QCoro::Task<> SpaceScreenDialog::openDetails(QString spaceId)
{
    auto* details = new SpaceCardScreen(container_, this, spaceId);
    co_await common::dialogAnswer(details);
}

QCoro::Task<> SpaceScreenDialog::openCreate()
{
    auto* create = new SpaceDialog(container_, this);
    co_await common::dialogAnswer(create);
}

} // namespace vantorel::command
