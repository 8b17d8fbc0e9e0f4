/*
 * Shows one post with its comments in a dialog. The constructor fills in title, time and content
 * once from the post, while refresh() keeps only the author line and the heart current as
 * providers change. The comment list and the input line do not know each other: the list reports a
 * reply through startReplying(), which sets the input's target, and the input reports completion
 * through onReplyComplete(), which clears it. Because the content is never reloaded, an accepted
 * edit closes the dialog.
 */
#include "features/board/views/board_detail_screen.h"

#include "common/rich_text/delta_viewer.h"
#include "common/rich_text/viewer_embed_renderers.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/services/time_utils.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/board_style.h"
#include "features/board/views/comment_section.h"
#include "common/widgets/read_only_image_loader.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;
namespace colors = common::themecolors;

// isAnonymous and anonymousName are handed on to the comment input only; whether the post itself
// is anonymous comes from post_. The container is kept by reference and must outlive the dialog.
BoardDetailScreen::BoardDetailScreen(state::ProviderContainer& container, BoardModel post, bool isAnonymous,
                                     std::optional<QString> anonymousName, QWidget* parent)
    : AppDialog(parent), container_(container), post_(std::move(post))
{
    setObjectName(QStringLiteral("BoardDetailScreen"));
    setCornerRadius(20);
    // Read once: the edit button, the heart and both comment widgets work with this id for as long
    // as the dialog exists.
    me_ = container_.read(common::signedInUserIdProvider);
    const QString postId = post_.id.value_or(QString());

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    // The header shows the person icon for named posts too; no avatar is fetched here.
    auto* avatar = new QLabel(body);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(icons::pixmap(icons::material::person, 24, Qt::white, devicePixelRatioF()));
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(colors::grey.name()));
    header->addWidget(avatar);
    auto* heading = new QVBoxLayout;
    auto* line = new QHBoxLayout;
    auto* board = new QLabel(post_.boardName, body);
    board->setStyleSheet(QStringLiteral("font-weight: bold;"));
    line->addWidget(board);
    line->addSpacing(20);
    auto* time = new QLabel(TimeUtils::getDisplayTime(post_.createdAt, post_.updatedAt), body);
    time->setObjectName(QStringLiteral("postDetailTime"));
    time->setStyleSheet(QStringLiteral("font-size: 10px;"));
    line->addWidget(time);
    line->addStretch(1);
    heading->addLayout(line);
    author_ = new QLabel(body);
    author_->setObjectName(QStringLiteral("postDetailAuthor"));
    heading->addWidget(author_);
    header->addLayout(heading, 1);
    // The check for an empty id comes first, because a signed-out user and a post without a
    // creator would otherwise compare equal and get an edit button.
    if (!me_.isEmpty() && post_.creatorId == me_) {
        auto* edit = new QToolButton(body);
        edit->setObjectName(QStringLiteral("postEditButton"));
        edit->setToolTip(QStringLiteral("게시물 편집"));
        edit->setAutoRaise(true);
        edit->setIcon(icons::icon(icons::material::edit, colors::grey));
        edit->setIconSize({20, 20});
        connect(edit, &QToolButton::clicked, this, [this] { async::runDetached([this] { return editBoard(); }, "editing a post"); });
        header->addWidget(edit);
    }
    column->addLayout(header);
    auto* title = new QLabel(post_.title, body);
    title->setObjectName(QStringLiteral("postDetailTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; margin: 10px 0;"));
    column->addWidget(title);
    viewer_ = new rich_text::DeltaViewer(body);
    viewer_->setObjectName(QStringLiteral("postDetailContent"));
    viewer_->setRenderers({std::make_shared<rich_text::ViewerImageRenderer>(common::readOnlyImageLoader())});
    // Content that cannot be parsed is logged and must not stop the constructor: the title, like
    // row and comments are still built.
    try {
        viewer_->setContent(Delta::fromJson(post_.content));
    } catch (const std::exception& e) {
        vlog::warn("A post's content could not be read: ", e.what());
    }
    viewer_->setMaxHeight(style::contentMaxHeight);
    // Text in the viewer can be neither selected nor its links followed.
    viewer_->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(viewer_);
    auto* actions = new QHBoxLayout;
    like_ = new QToolButton(body);
    like_->setObjectName(QStringLiteral("postDetailLike"));
    like_->setAutoRaise(true);
    like_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    like_->setText(QStringLiteral("좋아요"));
    like_->setIconSize({18, 18});
    connect(like_, &QToolButton::clicked, this, [this] { async::runDetached([this] { return toggleLike(); }, "liking a post"); });
    actions->addStretch(1);
    actions->addWidget(like_);
    actions->addStretch(1);
    auto* share = new QToolButton(body);
    share->setAutoRaise(true);
    share->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    share->setIcon(icons::icon(icons::material::share, colors::grey800));
    share->setIconSize({18, 18});
    share->setText(QStringLiteral("공유하기"));
    actions->addWidget(share);
    actions->addStretch(1);
    column->addSpacing(20);
    column->addLayout(actions);
    auto* divider = new QFrame(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colors::grey300.name()));
    column->addWidget(divider);
    // The callback leads to input_, which is created only after the list. That holds as long as
    // the list calls it on a press and not while it is being constructed.
    list_ = new CommentListOnly(
        container_, post_.creatorId, postId, me_,
        [this](const QString& id, const QString& creator, bool anonymous, const std::optional<QString>& name) {
            startReplying(id, creator, anonymous, name);
        },
        body);
    // The only stretch in the column: the comment list takes whatever height the other rows leave.
    column->addWidget(list_, 1);
    input_ = new CommentInputOnly(container_, post_.creatorId, postId, me_, isAnonymous, anonymousName,
                                  [this] { onReplyComplete(); }, body);
    column->addWidget(input_);
    setBody(body);

    // Registered after the widgets exist, since refresh() writes to author_ and like_. Each watch
    // needs an id, so it is left out where there is none.
    if (!me_.isEmpty())
        container_.watch(boardLikeStreamProvider(me_), this, [this](const auto&) { refresh(); });
    if (!post_.creatorId.isEmpty())
        container_.watch(users::usersProvider(post_.creatorId), this, [this](const auto&) { refresh(); });
    refresh();
}

QString BoardDetailScreen::authorText() const
{
    return author_->text();
}

// Unlike the card, the dialog hides nothing while data is missing: the author line stays empty and
// the heart unfilled until values arrive.
void BoardDetailScreen::refresh()
{
    if (post_.isAnonymous) {
        author_->setText(post_.anonymousName.value_or(QStringLiteral("익명")));
    } else {
        const auto profile = container_.read(users::usersProvider(post_.creatorId));
        if (profile.hasError())
            vlog::warn("Error in usersProvider : ", profile.error()->message());
        // An error takes precedence: a name held together with an error is not shown.
        author_->setText(profile.hasValue() && !profile.hasError() ? profile.value().userName : QString());
    }
    const QString postId = post_.id.value_or(QString());
    // Signed out, there is no id to ask the provider with; the default value leads to an unfilled
    // heart.
    const auto liked = me_.isEmpty() ? state::AsyncValue<LikedMap>() : container_.read(boardLikeStreamProvider(me_));
    const bool isLiked = liked.hasValue() && liked.value().value(postId, false);
    like_->setIcon(icons::icon(isLiked ? icons::material::favorite : icons::material::favoriteBorder,
                               isLiked ? colors::red : colors::grey800));
}

// The card gets its size from the current window before the base class handles the event, so each
// showing adapts to the window.
void BoardDetailScreen::showEvent(QShowEvent* event)
{
    resizeCard(style::dialogSize(windowSize()));
    AppDialog::showEvent(event);
    // A zero timer fires once control is back in the event loop, so the scroll to the top comes
    // after the work of showing. With the viewer as context, the call is dropped if the viewer is
    // destroyed first.
    QTimer::singleShot(0, viewer_, [viewer = viewer_] { viewer->verticalScrollBar()->setValue(0); });
}

// Settles the name to show for the comment being answered and passes it on with the comment's id.
// The profile is read and not watched, so the name is the one known at the press; while it is
// loading, failed or empty, "알 수 없음" stands in.
void BoardDetailScreen::startReplying(const QString& commentId, const QString& creatorId, bool isAnonymous,
                                      const std::optional<QString>& anonymousName)
{
    QString name;
    if (isAnonymous) {
        name = anonymousName.value_or(QStringLiteral("익명"));
    } else {
        const auto profile = container_.read(users::usersProvider(creatorId));
        name = profile.hasValue() && !profile.hasError() && !profile.value().userName.isEmpty() ? profile.value().userName
                                                                                                : QStringLiteral("알 수 없음");
    }
    input_->setReplyTarget(commentId, name);
}

// Without this the next comment would still be addressed to the one just answered.
void BoardDetailScreen::onReplyComplete()
{
    input_->setReplyTarget(std::nullopt, std::nullopt);
}

// Works on copies of the ids and uses no member after the wait, so closing the dialog meanwhile
// does no harm here. The heart follows when the liked map changes and refresh() runs.
QCoro::Task<> BoardDetailScreen::toggleLike()
{
    const QString postId = post_.id.value_or(QString());
    const QString me = me_;
    co_await toggleBoardLike(container_, postId, me);
}

// Opens the edit dialog and waits for its answer. Both it and this screen can be destroyed during
// the wait, so each is held by a QPointer, which turns null then, and no member is used until self
// has been checked.
QCoro::Task<> BoardDetailScreen::editBoard()
{
    QPointer<BoardDetailScreen> self(this);
    auto* dialog = new BoardEditDialog(container_, post_, this);
    // The dialog must survive its own closing so that the answer can still be taken from it; the
    // deletion is done by hand after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<BoardEditDialog> guard(dialog);
    const int answer = co_await common::dialogAnswer(dialog);
    // The edit dialog is a child of this screen and goes with it, in which case there is nothing
    // left to delete.
    if (guard)
        guard->deleteLater();
    // post_ is still the copy from before the edit, so the screen closes instead of showing
    // outdated text. A cancelled edit leaves it open.
    if (self && answer == QDialog::Accepted)
        accept();
}

} // namespace vantorel::board
