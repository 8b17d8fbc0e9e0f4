/*
 * Shows one space in a dialog: owner, creation time, category, visibility, description and stored
 * files, plus a second dialog with its members. Nothing on the page is updated in place: the
 * screen watches the providers for the space, its files and the owner's profile, and a change in
 * any of them schedules a rebuild that reads their current values and creates the whole content
 * anew. Widgets and callbacks made for one build must therefore not rely on data that belongs to
 * that build. The owner can edit the space, and an accepted edit invalidates the providers, which
 * brings the new data back along the same path.
 */
#include "features/command/views/widgets/space_card_screen.h"

#include "common/services/signed_in_user.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/flow_layout.h"
#include "common/widgets/user_avatar.h"
#include "core/async/precise_sleep.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "features/command/models/space_model.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/space_edit_dialog.h"
#include "features/command/views/widgets/space_file_kinds.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/space_widgets.h"
#include "features/users/view_models/user_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

namespace {

// An unknown visibility gives an empty text; the badge in buildDetails() is still drawn, without
// words.
QString visibilityLabel(const QString& visibility)
{
    if (visibility == QLatin1String("private"))
        return QStringLiteral("비공개");
    if (visibility == QLatin1String("public"))
        return QStringLiteral("공개");
    if (visibility == QLatin1String("members_only"))
        return QStringLiteral("멤버만");
    return {};
}

// Adding `value` to the layout makes it a child of the block. The block itself has no parent until
// the caller puts it in a layout.
QWidget* metaBlock(const QString& heading, QWidget* value)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(style::label(heading, style::whiteAt(0.54), 12, true));
    column->addWidget(value);
    return block;
}

// The colour fills both %1 places, text and border, so a single arg() call is enough. The caller
// connects the click.
QPushButton* openButton(const QColor& color, const QString& objectName)
{
    auto* button = new QPushButton(icons::icon(icons::material::openInNew, color), QStringLiteral("열기"));
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px; padding: 6px 12px; }")
                              .arg(style::css(color)));
    return button;
}

// A profile row: avatar, name over e-mail; while it loads, a spinner; when it fails, `failed`.
QWidget* profileRow(state::ProviderContainer& container, const QString& userId, int diameter, std::function<QWidget*()> failed,
                    bool ownerStyle)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // Reads the profile once and does not watch it. A caller that wants the row to follow the
    // profile must watch the same provider and build a new row on a change.
    const state::AsyncValue<users::UserProfileModel> profile = container.read(users::userProfileProvider(userId));
    // A value comes before an error: the failure row is used only when there is no profile to
    // show, and the spinner only when there is neither.
    if (const users::UserProfileModel* p = profile.valueOrNull()) {
        QLabel* a = common::roundAvatar(diameter, common::avatarInitial(p->userName), common::avatarPicture(p->avatarUrl, p->hasAvatar), {.fill = common::themecolors::blue600});
        // Appended to the sheet the avatar already has, because setting a new one alone would drop
        // its fill and shape.
        if (ownerStyle)
            a->setStyleSheet(a->styleSheet() + QStringLiteral("font-size: 24px;"));
        line->addWidget(a);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new common::ElidedLabel(p->userName);
        name->setObjectName(QStringLiteral("profileName"));
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent;").arg(style::css(ownerStyle ? style::whiteAt(0.7) : QColor(Qt::white))));
        texts->addWidget(name);
        auto* email = new common::ElidedLabel(p->email);
        email->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(style::css(style::whiteAt(0.54)), ownerStyle ? QStringLiteral("font-weight: bold;") : QString()));
        texts->addWidget(email);
        line->addLayout(texts, 1);
    } else if (profile.hasError()) {
        // The callback runs in this branch alone, so the failure widget, and any logging done with
        // it, is made only when the profile really failed.
        line->addWidget(failed(), 1);
    } else {
        auto* spinner = new QFrame;
        // The spinner box has the avatar's size, with an indicator half as wide in its centre: 20
        // px in a 40 px box. The text next to it does not move when the avatar takes its place.
        spinner->setFixedSize(diameter, diameter);
        auto* ring = new QHBoxLayout(spinner);
        ring->setContentsMargins(0, 0, 0, 0);
        ring->addWidget(new common::CustomLoadingIndicator(diameter / 2.0, Qt::white), 0, Qt::AlignCenter);
        line->addWidget(spinner);
        line->addWidget(style::label(QStringLiteral("로딩 중..."), style::whiteAt(0.54), 12), 1);
    }
    return row;
}

} // namespace

SpaceCardScreen::SpaceCardScreen(state::ProviderContainer& container, QWidget* parent, QString spaceId)
    : AppDialog(parent), container_(container), spaceId_(std::move(spaceId)), rebuildLater_(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("spaceCardScreen"));
    style::darkDialog(this, 12);
    // The content has its own large title with a button beside it, so the dialog's title line is
    // hidden.
    titleLabel()->hide();
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    setBody(body);
    // A window of 1000 × 800 gives a card of 700 × 640. The limit of the window less 32 px takes
    // over only in tiny windows, below about 107 px wide or 160 px high.
    const QSize window = windowSize();
    if (window.isValid())
        resizeCard(QSize(int(window.width() * 0.7), int(window.height() * 0.8)).boundedTo(window - QSize(32, 32)));
    // Both watches belong to the screen and are set up once here, unlike the owner's watch, which
    // is set up again with each build.
    container_.watch(spaceDetailStreamProvider(spaceId_), this, [this](const auto&) { scheduleRebuild(); });
    container_.watch(spaceFileInfosProvider(spaceId_), this, [this](const auto&) { scheduleRebuild(); });
    // Shows the current state, often the loading page, at once and does not wait for the first
    // change.
    rebuild();
}

// Provider callbacks come through here and do not call rebuild() themselves, since rebuild()
// discards the page that the owner's watch is tied to.
void SpaceCardScreen::scheduleRebuild() { rebuildLater_.schedule(); }

void SpaceCardScreen::rebuild()
{
    // The old content is deleted later, not at once, because a rebuild can be started while one of
    // its widgets is still handling an event. On the first call there is nothing to drop.
    if (content_)
        content_->deleteLater();
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    const state::AsyncValue<SpaceModel> detail = container_.read(spaceDetailStreamProvider(spaceId_));
    // A value is preferred to an error, and the loading page is what remains when there is
    // neither. `space` points into the local `detail`, so it must not be kept after this method.
    if (const SpaceModel* space = detail.valueOrNull()) {
        column->addWidget(buildDetails(*space));
    } else if (const Error* error = detail.error()) {
        column->addStretch();
        // PostgREST answers with this code when a request for a single row did not match exactly
        // one. It is shown as a plain "not found" text in place of the raw message.
        if (error->code() == QLatin1String("PGRST116")) {
            column->addWidget(style::label(QStringLiteral("공간을 찾을 수 없습니다."), Qt::white, 16), 0, Qt::AlignCenter);
        } else {
            column->addWidget(style::iconLabel(icons::material::error, 48, colors::red), 0, Qt::AlignCenter);
            column->addWidget(style::label(QStringLiteral("오류가 발생했습니다"), Qt::white, 16, true), 0, Qt::AlignCenter);
            QLabel* text = style::label(error->message(), colors::red, 13);
            text->setObjectName(QStringLiteral("spaceCardError"));
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text);
            QPushButton* close = style::filledButton(QStringLiteral("닫기"), style::accent, QStringLiteral("spaceCardErrorClose"));
            connect(close, &QPushButton::clicked, this, &QDialog::reject);
            column->addWidget(close, 0, Qt::AlignCenter);
        }
        column->addStretch();
    } else {
        column->addStretch();
        column->addWidget(new common::CustomLoadingIndicator(32, Qt::white), 0, Qt::AlignCenter);
        column->addWidget(style::label(QStringLiteral("공간 정보를 불러오는 중..."), style::whiteAt(0.7), 14), 0, Qt::AlignCenter);
        column->addStretch();
    }
    column_->addWidget(content_);
    // Also emitted by the build in the constructor, before a caller can connect to it.
    emit rebuilt();
}

QWidget* SpaceCardScreen::buildOwner(const QString& ownerId, QWidget* owner)
{
    // `owner` is the page being built, not the parent of the returned row. The watch is tied to
    // that page and not to the screen, because each rebuild registers a new one.
    container_.watch(users::userProfileProvider(ownerId), owner, [this](const auto&) { scheduleRebuild(); });
    return profileRow(container_, ownerId, 40,
                      [ownerId] {
                          // Stands in for a profile that failed to load: the first letter of the
                          // id in a circle, with the id next to it. The radius of 20 is half of
                          // the 40 px side, which makes the square label round.
                          auto* row = new QWidget;
                          auto* line = new QHBoxLayout(row);
                          line->setContentsMargins(0, 0, 0, 0);
                          auto* a = new QLabel(ownerId.left(1).toUpper());
                          a->setFixedSize(40, 40);
                          a->setAlignment(Qt::AlignCenter);
                          a->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 20px;").arg(style::css(colors::red)));
                          line->addWidget(a);
                          line->addWidget(new common::ElidedLabel(ownerId), 1);
                          return row;
                      },
                      true);
}

QWidget* SpaceCardScreen::buildDetails(const SpaceModel& space)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    QLabel* title = style::label(space.title, Qt::white, 36, true);
    title->setObjectName(QStringLiteral("spaceCardTitle"));
    title->setWordWrap(true);
    header->addWidget(title, 1);
    const QString me = container_.read(common::signedInUserIdProvider);
    // The test for an empty id keeps a missing user from matching a space whose owner id is empty.
    // The owner gets the edit button in the corner where others get the close button.
    if (!me.isEmpty() && me == space.ownerId) {
        QToolButton* edit = style::iconButton(icons::material::edit, Qt::white, QStringLiteral("공간 수정"), QStringLiteral("spaceCardEdit"), 24);
        // The returned task is dropped and the coroutine runs on by itself, so it has to check on
        // its own whether the screen still exists.
        connect(edit, &QToolButton::clicked, this, [this] { editAndRefresh(); });
        header->addWidget(edit, 0, Qt::AlignTop);
    } else {
        QToolButton* close = style::iconButton(icons::material::close, Qt::white, QString(), QStringLiteral("spaceCardClose"), 24);
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, the page keeps to the width of the card and its contents have to
    // wrap or shorten.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bodyPage = new QWidget;
    auto* body = new QVBoxLayout(bodyPage);
    body->setContentsMargins(0, 12, 8, 12);
    body->setSpacing(16);
    // The blocks wrap onto a second line where the card is too narrow for four.
    auto* metaRow = new QWidget;
    auto* meta = new common::FlowLayout(metaRow, 24);
    meta->setContentsMargins(0, 0, 0, 0);
    // bodyPage is still empty here; it is passed as the object that the owner's watch is tied to.
    meta->addWidget(metaBlock(QStringLiteral("소유자"), buildOwner(space.ownerId, bodyPage)));
    QLabel* created = style::label(style::minuteText(space.createdAt), Qt::white, 14);
    created->setObjectName(QStringLiteral("spaceCardCreated"));
    meta->addWidget(metaBlock(QStringLiteral("생성일"), created));
    meta->addWidget(metaBlock(QStringLiteral("카테고리"), style::label(space.category, Qt::white, 14)));
    auto* badge = new TapFrame;
    badge->setObjectName(QStringLiteral("spaceCardVisibility"));
    auto* badgeLine = new QHBoxLayout(badge);
    badgeLine->setContentsMargins(10, 4, 10, 4);
    QLabel* badgeText = style::label(visibilityLabel(space.visibility), style::accent, 12, true);
    badgeText->setObjectName(QStringLiteral("spaceCardVisibilityText"));
    badgeLine->addWidget(badgeText);
    QColor tint = style::accent;
    tint.setAlphaF(0.2);
    // Both conditions are needed. A space for members only whose list is empty gets the plain
    // badge, without count, border or tap.
    const bool withMembers = space.visibility == QLatin1String("members_only") && !space.members.isEmpty();
    if (withMembers) {
        QLabel* count = style::label(QStringLiteral(" (%1)").arg(space.members.size()), style::whiteAt(0.54), 11);
        count->setObjectName(QStringLiteral("spaceCardMemberCount"));
        badgeLine->addWidget(count);
        badge->setToolTip(QStringLiteral("멤버 목록을 보려면 클릭하세요"));
        badge->setCursor(Qt::PointingHandCursor);
        // Captures the screen and not `space`, which is a reference that may be gone by the time
        // of the tap. showMembersDialog() reads the space again.
        badge->onTap = [this] { showMembersDialog(); };
    }
    // The selector names this one frame, so the border and background are not inherited by the
    // labels inside it. The second place is left empty when there are no members to show.
    badge->setStyleSheet(QStringLiteral("QFrame#spaceCardVisibility { background: %1; border-radius: 10px; %2 }")
                             .arg(style::css(tint), withMembers ? QStringLiteral("border: 1px solid %1;").arg(style::css(style::accent)) : QString()));
    // The holder takes the width of the block while the badge, aligned left inside it, stays as
    // narrow as its text.
    auto* badgeHolder = new QWidget;
    auto* holderLine = new QHBoxLayout(badgeHolder);
    holderLine->setContentsMargins(0, 0, 15, 0);
    holderLine->addWidget(badge, 0, Qt::AlignLeft);
    meta->addWidget(metaBlock(QStringLiteral("공개여부"), badgeHolder));
    body->addWidget(metaRow);
    // An empty description leaves out its heading as well.
    if (!space.description.isEmpty()) {
        body->addWidget(style::label(QStringLiteral("설명"), style::whiteAt(0.54), 13, true));
        QLabel* text = style::label(space.description, Qt::white, 14);
        text->setObjectName(QStringLiteral("spaceCardDescription"));
        text->setWordWrap(true);
        body->addWidget(text);
    }
    body->addWidget(buildFiles(space, bodyPage));
    body->addStretch();
    scroll->setWidget(bodyPage);
    column->addWidget(scroll, 1);
    return page;
}

QWidget* SpaceCardScreen::buildFiles(const SpaceModel& space, QWidget*)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(style::label(QStringLiteral("저장된 파일"), Qt::white, 16, true));
    // Files load separately from the space, so this section has its own loading, error and empty
    // states while the details above are already visible. `list` points into `files`, which must
    // therefore live until the loop is done.
    const state::AsyncValue<QList<SpaceFileInfo>> files = container_.read(spaceFileInfosProvider(spaceId_));
    const QList<SpaceFileInfo>* list = files.valueOrNull();
    if (!list) {
        if (const Error* error = files.error()) {
            column->addWidget(style::iconLabel(icons::material::error, 24, colors::red));
            column->addWidget(style::label(QStringLiteral("파일 목록 로드 오류"), Qt::white, 14, true));
            column->addWidget(style::label(error->message(), colors::red, 12));
        } else {
            column->addWidget(new common::CustomLoadingIndicator(24, Qt::white), 0, Qt::AlignCenter);
        }
        return section;
    }
    if (list->isEmpty()) {
        auto* empty = new QFrame;
        empty->setObjectName(QStringLiteral("spaceCardNoFiles"));
        empty->setStyleSheet(QStringLiteral("QFrame#spaceCardNoFiles { background: %1; border-radius: 8px; }").arg(style::css(style::surface)));
        auto* line = new QVBoxLayout(empty);
        line->addWidget(style::iconLabel(icons::material::folderOpen, 32, style::whiteAt(0.54)), 0, Qt::AlignCenter);
        line->addWidget(style::label(QStringLiteral("저장된 파일이 없습니다"), style::whiteAt(0.54), 13), 0, Qt::AlignCenter);
        column->addWidget(empty);
        return section;
    }
    // Copied because the click handlers below run long after `space`, a reference, has stopped
    // being valid.
    const QString storageId = space.storageId;
    for (const SpaceFileInfo& file : *list) {
        auto* card = new TapFrame;
        card->setObjectName(file.hasUrl ? QStringLiteral("spaceCardVideo") : QStringLiteral("spaceCardFile"));
        // The object name is also the selector of the style, so it must be set first. A new name
        // above needs no change here, as the sheet reads it from the card.
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }").arg(card->objectName(), style::css(style::surface)));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(12, 10, 12, 10);
        auto* texts = new QVBoxLayout;
        QPushButton* open;
        if (file.hasUrl) {
            line->addWidget(style::iconLabel(icons::material::smartDisplay, 24, colors::red));
            // A video without a stored title is listed under its file name.
            auto* title = new common::ElidedLabel(file.title.value_or(file.fileName));
            title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: transparent;"));
            texts->addWidget(title);
            if (file.author) {
                auto* by = new common::ElidedLabel(QStringLiteral("by ") + *file.author);
                by->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 12px;").arg(style::css(style::whiteAt(0.54))));
                texts->addWidget(by);
            }
            open = openButton(colors::red, QStringLiteral("spaceCardOpenVideo"));
            // `file` refers to an element of the local list, so the address is copied for use at
            // the time of the click.
            const std::optional<QString> url = file.url;
            const QPointer<SpaceCardScreen> self(this);
            const auto launch = [self, url] { space_files::openSpaceUrl(self, url); };
            // For a video the whole card opens the address, as does its button. Cards of other
            // files get no tap action and open through the button alone.
            card->onTap = launch;
            // Using the card as context ends the connection when a rebuild deletes the card.
            connect(open, &QPushButton::clicked, card, launch);
        } else {
            const space_files::FileKind kind = space_files::fileKind(file.fileExt);
            line->addWidget(style::iconLabel(kind.icon, 20, kind.color));
            auto* name = new common::ElidedLabel(file.fileName);
            name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
            texts->addWidget(name);
            texts->addWidget(style::label(space_files::fileTypeText(file.fileExt), style::whiteAt(0.54), 12));
            open = openButton(style::accent, QStringLiteral("spaceCardOpenFile"));
            // The handler needs the id, name and extension after this method has returned, so it
            // holds its own copy of the entry.
            const SpaceFileInfo copy = file;
            connect(open, &QPushButton::clicked, card, [this, storageId, copy] {
                space_files::openSpaceFile(container_, this, storageId, copy.fileId, copy.fileName, copy.fileExt);
            });
        }
        line->addLayout(texts, 1);
        line->addWidget(open);
        column->addWidget(card);
    }
    return section;
}

void SpaceCardScreen::showMembersDialog()
{
    // Read again at the time of the tap, so the list is the current one and not the one the badge
    // was drawn from. If there is no value any more, no dialog opens.
    const state::AsyncValue<SpaceModel> detail = container_.read(spaceDetailStreamProvider(spaceId_));
    const SpaceModel* space = detail.valueOrNull();
    if (!space)
        return;
    auto* dialog = new common::AppDialog(this, QStringLiteral("멤버 목록 (%1명)").arg(space->members.size()));
    dialog->setObjectName(QStringLiteral("spaceMembersDialog"));
    style::darkDialog(dialog);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold; font-size: 18px;"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    for (const QString& member : space->members) {
        // An empty id has no profile to ask for, so it gets no row.
        if (member.isEmpty())
            continue;
        auto* holder = new QWidget;
        auto* holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(0, 0, 0, 0);
        // A fill put off by the timer below can run after the dialog has gone. The guard turns
        // null when the holder is deleted, and the fill then does nothing.
        const QPointer<QWidget> guard(holder);
        // The callbacks hold the container directly and not the screen, so they do not depend on
        // the screen's lifetime.
        state::ProviderContainer* window = &container_;
        const auto fill = [guard, window, member] {
            if (!guard)
                return;
            // takeAt() hands over the layout item but does not delete its widget, so both are
            // deleted here. Without this, each change of the profile would add another row below
            // the old one.
            while (QLayoutItem* item = guard->layout()->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            QWidget* row = profileRow(*window, member, 40,
                                      [window, member] {
                                          // The profile is read once more just to get the message
                                          // for the log, because profileRow() passes nothing to
                                          // this callback.
                                          const state::AsyncValue<users::UserProfileModel> p =
                                              window->read(users::userProfileProvider(member));
                                          vlog::error("❌ 멤버 프로필 로드 오류 (", member, "): ", p.error() ? p.error()->message() : QString());
                                          auto* row = new QWidget;
                                          auto* line = new QHBoxLayout(row);
                                          line->setContentsMargins(0, 0, 0, 0);
                                          auto* a = new QLabel;
                                          icons::setLabelIcon(a, icons::material::error, 20, Qt::white);
                                          a->setFixedSize(40, 40);
                                          a->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(style::css(colors::red)));
                                          line->addWidget(a);
                                          auto* texts = new QVBoxLayout;
                                          QLabel* unknown = style::label(QStringLiteral("알 수 없는 사용자"), colors::red, 14);
                                          unknown->setObjectName(QStringLiteral("memberUnknown"));
                                          texts->addWidget(unknown);
                                          // The first eight characters are enough to tell unknown
                                          // members apart: "1234567890" is shown as "12345678".
                                          texts->addWidget(style::label(member.left(8), style::whiteAt(0.54), 12));
                                          line->addLayout(texts, 1);
                                          return row;
                                      },
                                      false);
            guard->layout()->addWidget(row);
        };
        // Waits for the next turn of the event loop, so the old row is not deleted while the
        // container is still delivering its notification.
        container_.watch(users::userProfileProvider(member), holder, [fill](const auto&) {
            QTimer::singleShot(0, fill);
        });
        // The first fill is direct, so the row shows the profile or its spinner at once; the watch
        // covers later changes.
        fill();
        column->addWidget(holder);
    }
    column->addStretch();
    scroll->setWidget(list);
    const QSize window = windowSize();
    // In a window 800 px high the list may take 320 px and scrolls beyond that; without a valid
    // window size the limit is 300.
    scroll->setMaximumHeight(window.isValid() ? int(window.height() * 0.4) : 300);
    dialog->setBody(scroll);
    dialog->addButton(QStringLiteral("닫기"), QStringLiteral("spaceMembersCloseButton"), common::AppDialog::Reject)
        ->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(style::css(style::accent)));
    // Comes after the body and the button, because the height is taken from the size hint of the
    // finished card. The width is fixed at 400.
    dialog->resizeCard(QSize(400, dialog->card()->sizeHint().height()));
    // open() returns at once and does not block, so this method ends while the dialog is still
    // showing.
    dialog->open();
}

QCoro::Task<> SpaceCardScreen::editAndRefresh()
{
    const state::AsyncValue<SpaceModel> detail = container_.read(spaceDetailStreamProvider(spaceId_));
    const SpaceModel* space = detail.valueOrNull();
    if (!space)
        co_return;
    // The screen may be deleted while the edit dialog is open, so its members may be used after
    // the wait only if this pointer is still set.
    const QPointer<SpaceCardScreen> self(this);
    auto* dialog = new SpaceEditDialog(container_, this, *space);
    const int answer = co_await common::dialogAnswer(dialog);
    // Any answer but Accepted leaves the providers as they are, so a cancelled edit causes no
    // reload.
    if (!self || answer != QDialog::Accepted)
        co_return;
    vlog::info("🔄 SpaceCardScreen에서 Provider 새로고침 시작");
    // After the pause below the screen is not checked again. The id is copied, and the container
    // bound to a local reference, so that the remaining steps touch no member and finish even if
    // the screen has closed meanwhile.
    const QString spaceId = spaceId_;
    state::ProviderContainer& container = container_; // the window's: it outlives this screen
    const std::chrono::milliseconds kRefreshPause(100);
    // The details of this space are refreshed first; the list of spaces and the file entries
    // follow 100 ms later. The watches set up in the constructor turn the new details and files
    // into rebuilds, so nothing is redrawn from here.
    container.invalidate(spaceDetailStreamProvider(spaceId));
    co_await async::sleepPrecisely(kRefreshPause);
    container.invalidate(spacesStreamProvider);
    container.invalidate(spaceFileInfosProvider(spaceId));
    vlog::info("🔄 SpaceCardScreen에서 Provider 새로고침 완료");
}

} // namespace vantorel::command
