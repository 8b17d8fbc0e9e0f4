/*
 * Draws the comment thread of a post and the input line that adds to it. The list keeps no
 * comments of its own: changes in the comment stream, the like map or a writer's profile queue a
 * rebuild, which reads the providers again, groups replies under their parents and builds the
 * nested widgets anew. The input line writes a comment and then sends the notices about it. The
 * two widgets don't know each other; they meet in providers keyed by the post id and in the
 * callbacks given to them. The coroutines for liking, deleting and sending hold a QPointer to
 * their widget and check it after a wait.
 */
#include "features/board/views/comment_section.h"

#include "common/theme/app_icons.h"
#include "common/widgets/comment_parts.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_style.h"
#include "features/mention/view_models/mention_view_model.h"
#include "features/notification/repositories/notification_repository.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;
namespace colors = common::themecolors;

// Both watches stay for the life of the list, while the widgets they lead to are replaced at each
// rebuild. The first rebuild is called directly, so the list has a body before any stream reports.
CommentListOnly::CommentListOnly(state::ProviderContainer& container, QString postCreatorId, QString postId,
                                 QString userId, ReplyCallback onReply, QWidget* parent)
    : QWidget(parent), container_(container), postCreatorId_(std::move(postCreatorId)), postId_(std::move(postId)),
      userId_(std::move(userId)), onReply_(std::move(onReply))
{
    setObjectName(QStringLiteral("CommentListOnly"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    container_.watch(commentStreamProvider(postId_), this, [this](const auto&) { scheduleRebuild(); });
    // A fresh like map replaces the local guesses, so the flips are dropped before the redraw.
    // Left in place, they would keep hiding what the map says.
    container_.watch(commentLikeStreamProvider({userId_, postId_}), this, [this](const auto&) {
        likeFlips_.clear();
        scheduleRebuild();
    });
    rebuild();
}

// Gathers a burst of changes into one rebuild. If ten profiles arrive before the event loop turns,
// the first call queues the timer and the other nine return at the flag.
void CommentListOnly::scheduleRebuild()
{
    if (queued_)
        return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuild() runs, so that a change reported while the widgets are being
        // built can queue another pass instead of being lost.
        queued_ = false;
        rebuild();
    });
}

// Reads the profile without watching it; the watch is set in buildCommentItem. The result is an
// empty string while a named writer's profile has no value yet.
QString CommentListOnly::displayName(const CommentModel& comment) const
{
    if (comment.isAnonymous)
        return comment.anonymousName.value_or(QStringLiteral("익명"));
    const auto profile = container_.read(users::usersProvider(comment.creatorId));
    return profile.hasValue() ? profile.value().userName : QString();
}

// Replaces the whole body of the list with one of three widgets: a loading indicator, the empty
// text or the scrolling thread. thread_ holds whichever is current, so each branch must set it, or
// the next rebuild would leave the old body in the layout.
void CommentListOnly::rebuild()
{
    // The old body may contain the very button whose click led here, so it is deleted later rather
    // than at once. It is hidden first because it would otherwise stay visible beside the new body
    // until the event loop deletes it.
    if (thread_) {
        thread_->hide();
        thread_->deleteLater();
    }
    const auto value = container_.read(commentStreamProvider(postId_));
    // An error shows the same indicator as loading, even if an earlier value is still at hand.
    if (!value.hasValue() || value.hasError()) {
        thread_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
        host_->addWidget(thread_, 1, Qt::AlignCenter);
        return;
    }
    const Comments& all = value.value();
    // Maps a parent id to its direct replies, in stream order. The pointers lead into value, a
    // local of this method, so they hold only while the items are being built and must not be kept
    // in a widget or a click handler.
    Replies replies;
    int topLevel = 0;
    for (const CommentModel& c : all) {
        if (c.parentId)
            replies[*c.parentId].append(&c);
        else
            ++topLevel;
    }
    // Only top-level comments count here. Replies are reached through their parent, so a list
    // holding nothing but replies to absent comments would have nothing to draw.
    if (topLevel == 0) {
        auto* empty = new QLabel(QStringLiteral("댓글이 없습니다.\n첫 번째 댓글을 작성해보세요!"), this);
        empty->setObjectName(QStringLiteral("commentsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(colors::grey.name()));
        thread_ = empty;
        host_->addWidget(thread_, 1);
        return;
    }
    QVBoxLayout* layout = nullptr;
    QScrollArea* scroll = common::commentThreadArea(this, 0, &layout);
    QWidget* list = layout->parentWidget();
    for (const CommentModel& c : all)
        if (!c.parentId)
            layout->addWidget(buildCommentItem(c, replies, 0, list));
    // The stretch takes the spare height, which keeps a short thread at the top.
    layout->addStretch(1);
    thread_ = scroll;
    host_->addWidget(thread_, 1);
}

// Builds one comment with all its replies beneath it, calling itself with depth + 1 for each
// reply. The id is copied out because the click handlers outlive the comment reference.
QWidget* CommentListOnly::buildCommentItem(const CommentModel& comment, const Replies& replies, int depth,
                                           QWidget* parent)
{
    const QString id = comment.id.value_or(QString());
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("comment:") + id);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Another user's anonymous comment has no writer to look up.
    if (!comment.isAnonymous || !comment.creatorId.isEmpty()) {
        if (!comment.creatorId.isEmpty()) {
            // Returns the current profile and asks for a rebuild when it changes, so a spinner
            // gives way to the comment once the name is there. The watch is tied to the item
            // rather than to the list, as each rebuild makes new items and new watches.
            const auto profile = container_.watch(users::usersProvider(comment.creatorId), item,
                                                  [this](const auto&) { scheduleRebuild(); });
            if (profile.hasError())
                vlog::warn("Error in Comment Section ", profile.error()->message());
            // Without a profile the item holds the spinner alone. Returning here leaves out the
            // replies as well; they appear with their parent in a later rebuild.
            if (!profile.hasValue() || profile.hasError()) {
                column->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, item));
                return item;
            }
        }
    }
    auto* box = new QFrame(item);
    box->setObjectName(QStringLiteral("commentBox"));
    box->setStyleSheet(QStringLiteral("#commentBox { background: %1; border-bottom: 1px solid %2; }")
                           .arg(depth > 0 ? colors::grey200.name() : QStringLiteral("white"), colors::grey300.name()));
    auto* boxColumn = new QVBoxLayout(box);
    // The left margin is 12 for a top-level comment and 42 for a reply. Nested items add no margin
    // of their own, so a reply to a reply (depth 2) also starts at 42 and lines up with depth 1.
    boxColumn->setContentsMargins(depth > 0 ? 30 + 12 : 12, 8, 8, 8);
    auto* first = new QHBoxLayout;
    auto* name = new QLabel(displayName(comment), box);
    name->setObjectName(QStringLiteral("commentAuthor"));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(colors::lightBlue.name()));
    first->addWidget(name);
    // The creator id can be empty for an anonymous writer, and so can that of the post. Without
    // the first test two empty ids would match, and an anonymous comment would be marked as the
    // author's.
    if (!comment.creatorId.isEmpty() && comment.creatorId == postCreatorId_) {
        auto* star = new QLabel(QStringLiteral("★"), box);
        star->setObjectName(QStringLiteral("commentAuthorStar"));
        star->setStyleSheet(QStringLiteral("color: %1; font-size: 8px;").arg(colors::red.name()));
        first->addWidget(star);
    }
    first->addSpacing(10);
    auto* time = new QLabel(comment.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), box);
    time->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(colors::grey400.name()));
    first->addWidget(time);
    if (comment.creatorId == userId_) {
        first->addSpacing(10);
        auto* remove = new QToolButton(box);
        remove->setObjectName(QStringLiteral("commentDelete"));
        remove->setAutoRaise(true);
        remove->setIcon(icons::icon(icons::material::close, colors::grey600));
        remove->setIconSize({10, 10});
        connect(remove, &QToolButton::clicked, this,
                [this, id] { async::runDetached([this, id] { return deleteComment(id); }, "deleting a comment"); });
        first->addWidget(remove);
    }
    first->addStretch(1);
    const auto liked = container_.read(commentLikeStreamProvider({userId_, postId_}));
    auto* heart = new QToolButton(box);
    heart->setObjectName(QStringLiteral("commentLike"));
    heart->setAutoRaise(true);
    // A flip made here wins over the stream's map. With neither a flip nor an entry in the map,
    // the comment counts as not liked.
    const bool isLiked = likeFlips_.contains(id) ? likeFlips_.value(id)
                                                 : liked.hasValue() && liked.value().value(id, false);
    heart->setIcon(icons::icon(isLiked ? icons::material::favorite : icons::material::favoriteBorder,
                               isLiked ? colors::red : colors::grey400));
    heart->setIconSize({16, 16});
    connect(heart, &QToolButton::clicked, this,
            [this, id] { async::runDetached([this, id] { return toggleLike(id); }, "liking a comment"); });
    first->addWidget(heart);
    auto* reply = new QPushButton(QStringLiteral("답글"), box);
    reply->setObjectName(QStringLiteral("commentReply"));
    reply->setFlat(true);
    // A full copy, since the comment lives in the stream's value, which may be gone by the time
    // the button is clicked.
    const CommentModel answered = comment;
    connect(reply, &QPushButton::clicked, this, [this, answered] {
        if (onReply_)
            onReply_(answered.id.value_or(QString()), answered.creatorId, answered.isAnonymous, answered.anonymousName);
    });
    first->addWidget(reply);
    boxColumn->addLayout(first);

    auto* second = new QHBoxLayout;
    common::addCommentText(second, comment.content, box, colors::blue200, colors::blue700,
                           QStringLiteral("color: black; font-size: 16px;"));
    boxColumn->addLayout(second);
    column->addWidget(box);
    // A comment without replies gets an empty list from value(), which ends the recursion. The
    // replies go into the same column as the box, so they are shown and deleted together with
    // their parent.
    for (const CommentModel* c : replies.value(id))
        column->addWidget(buildCommentItem(*c, replies, depth + 1, item));
    return item;
}

// Shows the new state first and writes it afterwards. The id is taken by value because the
// coroutine goes on after the click handler and its button are gone.
QCoro::Task<> CommentListOnly::toggleLike(QString commentId)
{
    QPointer<CommentListOnly> self(this);
    const auto liked = container_.read(commentLikeStreamProvider({userId_, postId_}));
    // The same choice as in buildCommentItem, so the click reverses what the heart shows. If the
    // map says false, the first click stores true; a second click before a new map arrives finds
    // that true and stores false.
    const bool was = likeFlips_.contains(commentId) ? likeFlips_.value(commentId)
                                                    : liked.hasValue() && liked.value().value(commentId, false);
    likeFlips_.insert(commentId, !was);
    // Called directly rather than queued, so the heart changes before the request starts.
    rebuild();
    CommentViewModel& comments = container_.notifier(commentProvider(postId_));
    const QString me = userId_;
    try {
        co_await comments.toggleLike(commentId, me);
    } catch (const std::exception& e) {
        vlog::warn("Error toggling comment like: ", e.what());
    }
    // The list may have been closed during the request, and then no member may be touched.
    if (self)
        self->scheduleRebuild();
}

// Asks, deletes, then refreshes the stream. It ends without asking while the comments have no
// value, as it could not tell whether replies would go too.
QCoro::Task<> CommentListOnly::deleteComment(QString commentId)
{
    const auto value = container_.read(commentStreamProvider(postId_));
    if (!value.hasValue())
        co_return;
    const Comments& all = value.value();
    // Looks for direct replies only, which is enough to know whether there are any. A top-level
    // comment has no parentId and so never equals the id.
    const bool hasReplies = std::any_of(all.begin(), all.end(), [&](const CommentModel& c) { return c.parentId == commentId; });
    QPointer<CommentListOnly> self(this);
    const bool confirmed = co_await common::confirmCommentDeletion(this, hasReplies);
    // self is tested first: the list can go away while the question is open, and container_ is
    // reached through this.
    if (!self || !confirmed)
        co_return;
    CommentViewModel& comments = container_.notifier(commentProvider(postId_));
    bool ok = true;
    try {
        co_await comments.deleteComment(commentId); // its replies go with it
    } catch (const std::exception& e) {
        vlog::warn("Error deleting comment: ", e.what());
        ok = false;
    }
    if (!self)
        co_return;
    // Runs after a failure as well as a success, so the list does not rest on what it held before
    // the attempt.
    container_.invalidate(commentStreamProvider(postId_));
    if (!ok)
        common::showSnackBar(this, QStringLiteral("댓글 삭제 중 오류가 발생했습니다."));
}

// The button and the Enter key share one send path, and each edit of the text runs updateRow. The
// closing updateRow call sets the first state, with the arrow and the chip hidden.
CommentInputOnly::CommentInputOnly(state::ProviderContainer& container, QString postCreatorId, QString postId,
                                   QString userId, bool isAnonymous, std::optional<QString> anonymousName,
                                   std::function<void()> onReplyComplete, QWidget* parent)
    : QWidget(parent), container_(container), postCreatorId_(std::move(postCreatorId)), postId_(std::move(postId)),
      userId_(std::move(userId)), isAnonymous_(isAnonymous), anonymousName_(std::move(anonymousName)),
      onReplyComplete_(std::move(onReplyComplete))
{
    setObjectName(QStringLiteral("CommentInputOnly"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("commentInputRow"));
    frame->setStyleSheet(QStringLiteral("#commentInputRow { border: 1px solid %1; border-radius: 8px; background: white; }")
                             .arg(colors::grey.name()));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 2, 2);
    chip_ = new QLabel(frame);
    chip_->setObjectName(QStringLiteral("commentReplyChip"));
    chip_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 1px 6px;")
                             .arg(colors::blue200.name(), colors::blue700.name()));
    chip_->hide();
    row->addWidget(chip_);
    field_ = new QLineEdit(frame);
    field_->setObjectName(QStringLiteral("commentInput"));
    field_->setPlaceholderText(QStringLiteral("메시지를 입력하세요"));
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    row->addWidget(field_, 1);
    send_ = new QToolButton(frame);
    send_->setObjectName(QStringLiteral("commentSend"));
    send_->setAutoRaise(true);
    send_->setIcon(icons::icon(icons::material::arrowCircleUp, colors::lightBlue));
    send_->setIconSize({24, 24});
    row->addWidget(send_);
    row->addSpacing(10);
    auto sendNow = [this] { async::runDetached([this] { return addComment(); }, "sending a comment"); };
    connect(send_, &QToolButton::clicked, this, sendNow);
    connect(field_, &QLineEdit::returnPressed, this, sendNow);
    connect(field_, &QLineEdit::textChanged, this, &CommentInputOnly::updateRow);
    updateRow();
}

// Derives the look of the row from the text and the reply target, so it must run after either
// changes. The text is not trimmed: a single space is enough to show the arrow.
void CommentInputOnly::updateRow()
{
    send_->setVisible(!field_->text().isEmpty());
    chip_->setVisible(replyId_.has_value());
    chip_->setText(QStringLiteral("@") + replyName_.value_or(QString()));
}

// Starts, changes or, with no comment id, ends an answer. Text already typed stays in the field.
void CommentInputOnly::setReplyTarget(std::optional<QString> commentId, std::optional<QString> displayName)
{
    // Compared before the move below overwrites replyId_. Going from no target to "a", or from "a"
    // to "b", takes the focus; setting "a" again or clearing the target leaves it where it is.
    const bool changed = commentId && commentId != replyId_;
    replyId_ = std::move(commentId);
    replyName_ = std::move(displayName);
    updateRow();
    // Focus is set once the current event is done. With the field as context, the call is dropped
    // if the field is deleted before then.
    if (changed)
        QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

// Writes the comment, tells the people concerned, then clears the field. The text stays in the
// field throughout, so nothing has to be put back after a failed write.
QCoro::Task<> CommentInputOnly::addComment()
{
    const QString text = field_->text();
    // Enter reaches this point even while the arrow is hidden, so empty text is turned away here
    // too. sending_ stops a second Enter from writing the comment twice while the first write is
    // under way.
    if (text.isEmpty() || sending_)
        co_return;
    QPointer<CommentInputOnly> self(this);
    // The target is copied before the first wait, because setReplyTarget may change it meanwhile
    // and the notice must concern the comment that was answered.
    const std::optional<QString> replyId = replyId_;
    // A reply carries its target in the text: "hi" to Mina is stored as "@Mina hi", while a plain
    // comment is stored as typed.
    const QString content = replyId ? QStringLiteral("@") + replyName_.value_or(QString()) + QLatin1Char(' ') + text : text;
    sending_ = true;
    CommentViewModel& comments = container_.notifier(commentProvider(postId_));
    const std::optional<QString> name = anonymousName_;
    // The outcome is kept in a flag, so that the test of self comes before any use of the widget,
    // on failure as well as success.
    bool written = true;
    try {
        co_await comments.addComment(content, userId_, isAnonymous_, name, replyId);
    } catch (const std::exception& e) {
        vlog::warn("Adding a comment failed: ", e.what());
        written = false;
    }
    if (!self)
        co_return;
    sending_ = false;
    if (!written) {
        common::showSnackBar(this, QStringLiteral("댓글 작성에 실패했습니다."), common::SnackBarColor::red);
        co_return;
    }
    bool done = false;
    try {
        co_await notify(content, text, replyId);
        done = true;
    } catch (const std::exception& e) {
        vlog::warn("Telling about a comment failed: ", e.what());
    }
    if (!self || !done)
        co_return;
    // Cleared only if it still holds what was sent. If "hi" was sent and the field now reads "hi
    // there", the newer text is kept.
    if (field_->text() == text)
        field_->clear();
    // Called after plain comments as well as replies.
    if (onReplyComplete_)
        onReplyComplete_();
}

// Sends a plain comment's notice to the post's author and a reply's notice to the answered writer.
// A missing profile or parent comment throws to addComment, while a notice that can't be created
// is only logged here.
QCoro::Task<> CommentInputOnly::notify(QString content, QString typed, std::optional<QString> replyId)
{
    (void)content;
    const std::shared_ptr<users::UserRepository> users = container_.read(users::userRepo);
    const QString me = userId_;
    const std::optional<QJsonObject> row = co_await users->findProfile(me);
    if (!row)
        throw Error(QStringLiteral("no profile of the writer"), QStringLiteral("no_profile"));
    const QString userName = users::UserProfileModel::fromJson(*row).userName;
    // The name shown in the notice: an anonymous writer appears under the anonymous name, never
    // under the profile name.
    const QString writer = isAnonymous_ ? anonymousName_.value_or(QStringLiteral("익명")) : userName;
    const auto notices = container_.read(notification::notificationRepoProvider);
    notification::NewNotification notice;
    notice.fromUserId = me;
    notice.targetType = QStringLiteral("board");
    notice.targetId = postId_;
    if (!replyId) {
        // Nobody is told about a comment on their own post.
        if (postCreatorId_ == me)
            co_return;
        notice.userId = postCreatorId_; // "" (an anonymous writer) goes as null: the server fills it in
        notice.type = QStringLiteral("board_comment");
        notice.title = QStringLiteral("새로운 댓글");
        // Uses the text as typed, without the "@name" that addComment puts before a reply.
        notice.body = writer + QStringLiteral("님이 게시글에 댓글을 남겼습니다: ") + typed;
        try {
            co_await notices->createNotification(notice);
        } catch (const std::exception& e) {
            vlog::warn("댓글 알림 생성 실패: ", e.what());
        }
        co_return;
    }
    const auto thread = container_.read(commentStreamProvider(postId_));
    if (!thread.hasValue())
        co_return;
    const Comments& all = thread.value();
    const auto parent = std::find_if(all.begin(), all.end(), [&](const CommentModel& c) { return c.id == replyId; });
    if (parent == all.end())
        throw Error(QStringLiteral("부모 댓글을 찾지 못했습니다."), QStringLiteral("no_parent"));
    const CommentModel answered = *parent;
    // Skipped for an anonymous writer, because the mention's text contains the profile name.
    if (!isAnonymous_) {
        mention::MentionViewModel& mentions = container_.notifier(mention::mentionProvider);
        const QString text = QStringLiteral("'") + userName + QStringLiteral("'님이 회원님의 댓글에 답글을 달았습니다.");
        mention::MentionOptions options{false, anonymousName_};
        // Not waited for, so the notice below doesn't depend on it. The strings and options are
        // captured by value, since this coroutine may end before the mention is written.
        async::runDetached(
            [&mentions, post = postId_, id = *replyId, text, me, to = answered.creatorId, options]() {
                return mentions.createMention(post, id, text, me, to, options);
            },
            "writing a reply mention");
    }
    if (answered.creatorId == me)
        co_return;
    notice.userId = answered.creatorId;
    notice.type = QStringLiteral("reply_comment");
    notice.title = QStringLiteral("답글 알림");
    notice.body = writer + QStringLiteral("님이 댓글에 답글을 남겼습니다: ") + typed;
    // targetId still names the post; the answered comment goes here.
    notice.relatedId = *replyId;
    try {
        co_await notices->createNotification(notice);
    } catch (const std::exception& e) {
        vlog::warn("답글 알림 생성 실패: ", e.what());
    }
}

} // namespace vantorel::board
