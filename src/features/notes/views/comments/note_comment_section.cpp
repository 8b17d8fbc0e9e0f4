/*
 * Builds the comment thread of one note as a tree of widgets and turns key presses and clicks into
 * writes. Changes of the watched comment stream and of the authors' profiles both end in
 * scheduleRebuild(), which replaces the whole thread widget with one built from the providers'
 * current state. The draft, the reply target and the posting flag live outside that tree, so a
 * rebuild leaves them alone. post() writes the comment, then awaits notify(), whose result decides
 * whether the field is emptied; deleteComment() asks first, writes, then invalidates the stream.
 */
#include "features/notes/views/comments/note_comment_section.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/comment_parts.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/mention/view_models/mention_view_model.h"
#include "features/notes/view_models/note_comment_notifier.h"
#include "features/notification/repositories/notification_repository.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr int kMaxLines = 5;
// Pixels per nesting level. An answer's widget sits inside the widget of the comment it answers,
// so the indents add up: depth 1 starts at 28, depth 3 at 84.
constexpr int kReplyIndent = 28;
const QColor kReplyBackground(0xF5, 0xF5, 0xF5);
const QColor kChipBackground(0xE1, 0xF5, 0xFE);

} // namespace

// The comment field: Enter posts, Shift+Enter breaks the line; it grows from
// one line to five and scrolls beyond.
class CommentInput : public QPlainTextEdit {
public:
    // onSend must hold a callable, as keyPressEvent invokes it without a check.
    CommentInput(std::function<void()> onSend, QWidget* parent) : QPlainTextEdit(parent), onSend_(std::move(onSend))
    {
        setObjectName(QStringLiteral("commentInput"));
        setPlaceholderText(QStringLiteral("메시지를 입력하세요"));
        // Tab moves the focus on instead of inserting a tab character.
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Following the document's size covers typing, pasting and clear() from code alike.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

    // Counts lines as shown, wrapped ones included, by asking the layout of each paragraph. A
    // paragraph not laid out yet reports 0 and counts as 1, so one that wraps to 3 lines followed
    // by an empty one gives 4.
    int lineCount() const
    {
        int lines = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        return std::max(1, lines);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Enter is the keypad's key. The event stops here, so no line break is inserted; with
        // Shift held it goes to the base class, which inserts one.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            onSend_();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    // A new width wraps the text differently, so the lines are counted again once the base class
    // has handled the resize.
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    // Sets the height for the lines shown, at most kMaxLines. With a line spacing of 16 and a
    // document margin of 4, 3 lines give 48 + 8 + 4 = 60 pixels, and 9 lines are held at 80 + 12 =
    // 92 and scroll.
    void fit()
    {
        const int lines = std::min(kMaxLines, lineCount());
        const int height = lines * fontMetrics().lineSpacing() + int(document()->documentMargin() * 2) + 4;
        // A changed height leads back here through resizeEvent; skipping an equal one ends that
        // loop.
        if (height != this->height())
            setFixedHeight(height);
    }

    std::function<void()> onSend_;
};

// Creates the lasting parts first (the host of the thread, the input row), then subscribes, then
// builds the thread once so that something shows before the first change arrives. The container is
// kept by reference and has to outlive the section.
NoteCommentSection::NoteCommentSection(state::ProviderContainer& container, QString noteCreatorId, QString noteId,
                                       QString currentUserId, QWidget* parent)
    : QWidget(parent), container_(container), noteCreatorId_(std::move(noteCreatorId)), noteId_(std::move(noteId)),
      currentUserId_(std::move(currentUserId))
{
    setObjectName(QStringLiteral("NoteCommentSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    threadHost_ = new QVBoxLayout;
    column->addLayout(threadHost_, 1);

    auto* inputRow = new QFrame(this);
    inputRow->setObjectName(QStringLiteral("commentInputRow"));
    // The selector by object name keeps the border and background on the row itself; bare
    // properties would also apply to the label and the field inside it.
    inputRow->setStyleSheet(QStringLiteral("#commentInputRow { background: white; border: 1px solid %1; border-radius: 8px; }")
                                .arg(colors::grey300.name()));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(10, 4, 4, 4);
    prefix_ = new QLabel(inputRow);
    prefix_->setObjectName(QStringLiteral("commentReplyPrefix"));
    prefix_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors::lightBlue.name()));
    prefix_->hide();
    row->addWidget(prefix_, 0, Qt::AlignTop);
    // A key handler cannot wait for a coroutine, so the post runs detached and reports its own
    // failures through the snack bar.
    input_ = new CommentInput([this] { async::runDetached([this] { return post(); }, "posting a comment"); }, inputRow);
    connect(input_, &QPlainTextEdit::textChanged, this, &NoteCommentSection::updateInputRow);
    row->addWidget(input_, 1);
    send_ = new QToolButton(inputRow);
    send_->setObjectName(QStringLiteral("commentSend"));
    send_->setIcon(icons::icon(icons::material::send, colors::lightBlue));
    send_->setIconSize({22, 22});
    send_->setAutoRaise(true);
    connect(send_, &QToolButton::clicked, this, [this] { async::runDetached([this] { return post(); }, "posting a comment"); });
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addWidget(inputRow);
    // Has to come after send_ and prefix_ are created, since it uses both.
    updateInputRow();

    container_.watch(noteCommentStreamProvider(noteId_), this, [this](const auto&) { scheduleRebuild(); });
    // The writer subscribes now, so its state is live when a post needs it.
    container_.notifier(noteCommentProvider(noteId_));
    rebuild();
}

// Defined here because the header only declares CommentInput, and the conversion to its base needs
// the full class.
QPlainTextEdit* NoteCommentSection::input() const { return input_; }

// Converts to the local zone before formatting: 04:05 UTC reads 13:05 at UTC+9. An invalid moment
// gives an empty string.
QString NoteCommentSection::timeText(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Brings the row in line with the text, posting_ and the reply target; whatever changes one of
// these from code calls it afterwards. The send button is hidden while the field is empty and
// disabled while a post is under way.
void NoteCommentSection::updateInputRow()
{
    send_->setVisible(!input_->toPlainText().isEmpty());
    send_->setEnabled(!posting_);
    prefix_->setVisible(replyId_.has_value());
    prefix_->setText(QStringLiteral("@") + replyName_);
}

// Merges bursts of changes into one rebuild. When the stream and five profiles change before
// control returns to the event loop, the first call queues the rebuild and the other five find the
// flag set.
void NoteCommentSection::scheduleRebuild()
{
    if (rebuildQueued_)
        return;
    rebuildQueued_ = true;
    // With this as its context, the timer does not fire once the section is destroyed. The flag is
    // cleared before rebuild(), so a change reported during the build queues another one.
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        rebuild();
    });
}

// Replaces thread_ with an error label, a spinner or the full list, according to the stream's
// state. Nothing of the old thread is reused, so the entries must not hold state that has to last.
void NoteCommentSection::rebuild()
{
    if (thread_) {
        // A hidden widget takes no room in the layout, so the old thread can stay in threadHost_
        // beside the new one until the event loop deletes it. Deleting it later also spares a
        // widget whose signal may still be on the call stack.
        thread_->hide();
        thread_->deleteLater();
    }
    const auto value = container_.read(noteCommentStreamProvider(noteId_));
    // Tested before the value, so a state that carries both shows the error.
    if (value.hasError()) {
        vlog::error("Error in noteCommentProvider: ", value.error()->message());
        auto* label = new QLabel(QStringLiteral("댓글을 불러오는 중 오류가 발생했습니다."), this);
        label->setObjectName(QStringLiteral("commentError"));
        label->setAlignment(Qt::AlignCenter);
        thread_ = label;
    } else if (!value.hasValue()) {
        vlog::debug("Loading Comments for notes : ", noteId_);
        thread_ = new QWidget(this);
        auto* layout = new QVBoxLayout(thread_);
        layout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, thread_), 0, Qt::AlignCenter);
    } else {
        // Replies stores pointers into this list. They hold for the length of this build, which is
        // why the click handlers in buildCommentItem capture copies of the ids instead.
        const QList<NoteCommentModel>& all = value.value();
        QVBoxLayout* layout = nullptr;
        QScrollArea* scroll = common::commentThreadArea(this, 6, &layout);
        QWidget* list = layout->parentWidget();
        // One pass finds every comment's answers, so the thread builds in linear time.
        Replies replies;
        for (const NoteCommentModel& c : all)
            if (c.parentId)
                replies[*c.parentId].append(&c);
        // Starts from the comments that answer nothing; their answers are reached by recursion.
        for (const NoteCommentModel& c : all)
            if (!c.parentId)
                layout->addWidget(buildCommentItem(c, replies, 0, list));
        // Takes up the spare height, so a short thread stays at the top.
        layout->addStretch(1);
        thread_ = scroll;
    }
    threadHost_->addWidget(thread_, 1);
}

// Builds one entry and, below its box, the entries of its answers, each one level deeper. The
// answers are added after the author's profile is known: until then the entry is a bare spinner,
// and the profile's arrival schedules a rebuild. A chain of answers by authors not loaded yet may
// therefore appear level by level over several rebuilds.
QWidget* NoteCommentSection::buildCommentItem(const NoteCommentModel& comment, const Replies& replies, int depth,
                                              QWidget* parent)
{
    const QString id = comment.id.value_or(QString());
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("comment:") + id);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(depth > 0 ? kReplyIndent : 0, 0, 0, 0);
    column->setSpacing(6);

    // The entry itself is the context of this watch, not the section, as the entry is replaced at
    // the next rebuild.
    const auto profile = container_.watch(users::usersProvider(comment.creatorId), item,
                                          [this](const auto&) { scheduleRebuild(); });
    // The empty entry is returned without its box or its answers, while the rest of the thread is
    // still built.
    if (profile.hasError()) {
        vlog::warn("Error in NoteCommentSection: ", profile.error()->message());
        return item;
    }
    // A profile being reloaded counts as missing here, even if it still has an old value.
    if (!profile.hasValue() || profile.isLoading()) {
        column->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, item), 0, Qt::AlignLeft);
        return item;
    }

    auto* box = new QFrame(item);
    box->setObjectName(QStringLiteral("commentBox"));
    box->setStyleSheet(QStringLiteral("#commentBox { background: %1; border-radius: 8px; }")
                           .arg(depth > 0 ? kReplyBackground.name() : QStringLiteral("white")));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 8, 8, 8);
    boxColumn->setSpacing(4);
    auto* first = new QHBoxLayout;
    auto* name = new QLabel(profile.value().userName, box);
    name->setObjectName(QStringLiteral("commentAuthor"));
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors::lightBlue.name()));
    first->addWidget(name);
    if (comment.creatorId == noteCreatorId_) {
        auto* marker = new QLabel(box);
        marker->setObjectName(QStringLiteral("commentOwnerMarker"));
        // A radius of half the side turns the square into a round dot.
        marker->setFixedSize(8, 8);
        marker->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colors::red.name()));
        first->addWidget(marker);
    }
    auto* time = new QLabel(timeText(comment.createdAt), box);
    time->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
    first->addWidget(time);
    first->addStretch(1);
    // Compares user ids, so the delete button appears on one's own comments alone.
    if (comment.creatorId == currentUserId_) {
        auto* remove = new QToolButton(box);
        remove->setObjectName(QStringLiteral("commentDelete"));
        remove->setIcon(icons::icon(icons::material::deleteIcon, colors::grey600));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this,
                [this, id] { async::runDetached([this, id] { return deleteComment(id); }, "deleting a comment"); });
        first->addWidget(remove);
    }
    boxColumn->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    common::addCommentText(second, comment.content, box, kChipBackground, colors::lightBlue);
    auto* reply = new QPushButton(QStringLiteral("답글"), box);
    reply->setObjectName(QStringLiteral("commentReply"));
    // Copied for the handler, since the comment it comes from does not outlast the rebuild.
    const QString authorId = comment.creatorId;
    connect(reply, &QPushButton::clicked, this, [this, id, authorId] { startReply(id, authorId); });
    second->addWidget(reply, 0, Qt::AlignBottom);
    boxColumn->addLayout(second);
    column->addWidget(box);

    // A comment nobody answered yields an empty list here, which ends the recursion.
    const QList<const NoteCommentModel*> answers = replies.value(id);
    for (const NoteCommentModel* c : answers)
        column->addWidget(buildCommentItem(*c, replies, depth + 1, item));
    vlog::debug("[_buildCommentItem] commentId=", id, ", foundReplies=", answers.size());
    return item;
}

// Makes the next post an answer to commentId. The author's name is read once and kept in
// replyName_, so the prefix shown and the one written are the same even if the profile changes
// meanwhile. Without a settled profile the placeholder name is used.
void NoteCommentSection::startReply(const QString& commentId, const QString& authorId)
{
    const auto profile = container_.read(users::usersProvider(authorId));
    replyName_ = profile.hasValue() && !profile.isLoading() && !profile.hasError() ? profile.value().userName
                                                                                   : QStringLiteral("알 수 없음");
    replyId_ = commentId;
    updateInputRow();
    // A draft already typed is kept, with the cursor put at its end.
    input_->moveCursor(QTextCursor::End);
    input_->setFocus();
}

// Turns the reply back into a plain comment; the typed text stays.
void NoteCommentSection::cancelReply()
{
    replyId_.reset();
    replyName_.clear();
    updateInputRow();
}

// Writes the field's text as a comment or an answer, then sends the notices. Does nothing while
// another post is under way or the field is empty.
QCoro::Task<> NoteCommentSection::post()
{
    const QString text = input_->toPlainText();
    if (posting_ || text.isEmpty())
        co_return;
    QPointer<NoteCommentSection> self(this);
    // The target and the text are copied before the first wait, so picking another comment
    // meanwhile does not redirect this post.
    const std::optional<QString> replyId = replyId_;
    // Answering Kim with "ok" stores "@Kim ok", while notify() gets the bare "ok" for the notice.
    const QString content = replyId ? QStringLiteral("@") + replyName_ + QLatin1Char(' ') + text : text;
    // Set before the first wait: a second Enter then returns at the check above instead of posting
    // the text twice.
    posting_ = true;
    updateInputRow();
    std::optional<QString> failure;
    // Tells a failed write from a failure after it, which decides the wording of the snack bar.
    bool written = false;
    bool clear = false;
    NoteCommentNotifier& writer = container_.notifier(noteCommentProvider(noteId_));
    try {
        co_await writer.addComment(content, currentUserId_, replyId);
        written = true;
        clear = co_await notify(text, replyId);
    } catch (const std::exception& e) {
        // Copied here, as the exception and its text end with the handler.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    posting_ = false;
    if (failure) {
        // A written comment whose notices failed keeps its text too, as the post did not end.
        vlog::warn("Posting a comment failed: ", *failure);
        common::showSnackBar(this, written ? *failure : QStringLiteral("댓글을 등록하지 못했습니다: ") + *failure,
                             common::SnackBarColor::red);
    } else if (clear) {
        // Posted: the field empties even when it changed while the post was on
        // its way (an input method commits its last syllable after Enter).
        input_->clear();
        replyId_.reset();
        replyName_.clear();
    }
    updateInputRow();
}

// Returns true when the field may be emptied. A plain comment is announced to the note's owner, an
// answer to the author of the comment it answers and not to the owner. The parameters are taken by
// value, so the coroutine keeps its own copies across its waits.
QCoro::Task<bool> NoteCommentSection::notify(QString text, std::optional<QString> replyId)
{
    QPointer<NoteCommentSection> self(this);
    const std::shared_ptr<users::UserRepository> users = container_.read(users::userRepo);
    const std::optional<QJsonObject> row = co_await users->findProfile(currentUserId_);
    // Without a profile there is no name for the notice. The comment stays written, no notice goes
    // out, and false keeps the text in the field.
    if (!row || !self)
        co_return false;
    const QString myName = users::UserProfileModel::fromJson(*row).userName;
    const auto notices = container_.read(notification::notificationRepoProvider);
    notification::NewNotification notice;
    notice.fromUserId = currentUserId_;
    notice.targetId = noteId_;
    notice.targetType = QStringLiteral("note");
    if (!replyId) {
        // Nobody is notified of a comment on their own note.
        if (noteCreatorId_ == currentUserId_)
            co_return true;
        notice.userId = noteCreatorId_;
        notice.type = QStringLiteral("note_comment");
        notice.title = QStringLiteral("새로운 댓글");
        notice.body = myName + QStringLiteral("님이 노트에 댓글을 남겼습니다: ") + text;
        // A lost notice does not undo the comment, so it is logged and the post still counts as
        // complete.
        try {
            co_await notices->createNotification(notice);
        } catch (const std::exception& e) {
            vlog::warn("댓글 알림 생성 실패: ", QString::fromUtf8(e.what()));
        }
        co_return true;
    }
    const auto thread = container_.read(noteCommentStreamProvider(noteId_));
    // With no thread loaded the author answered cannot be looked up, so the mention and the notice
    // are left out.
    if (!thread.hasValue())
        co_return true;
    const QList<NoteCommentModel>& all = thread.value();
    // Both sides are optionals; replyId is set here, so a comment without an id cannot match.
    const auto parent = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == replyId; });
    if (parent == all.end())
        throw Error(QStringLiteral("부모 댓글을 찾을 수 없습니다."), QStringLiteral("no_parent"));
    const NoteCommentModel answered = *parent;
    mention::MentionViewModel& mentions = container_.notifier(mention::mentionProvider);
    const QString mentionText = myName + QStringLiteral(" 님이 회원님의 댓글에 답글을 달았습니다.");
    // Not awaited, so the mention delays neither the notice nor the emptying of the field. The
    // texts and ids are captured as copies and the section itself is not.
    async::runDetached(
        [&mentions, note = noteId_, id = *replyId, mentionText, me = currentUserId_, to = answered.creatorId]() {
            return mentions.createMention(note, id, mentionText, me, to);
        },
        "writing a reply mention");
    // Answering oneself writes the mention above but sends no notice.
    if (answered.creatorId == currentUserId_)
        co_return true;
    notice.userId = answered.creatorId;
    notice.type = QStringLiteral("reply_comment");
    notice.title = QStringLiteral("답글 알림");
    notice.body = myName + QStringLiteral("님이 댓글에 답글을 남겼습니다: ") + text;
    notice.relatedId = *replyId;
    try {
        co_await notices->createNotification(notice);
    } catch (const std::exception& e) {
        vlog::warn("답글 알림 생성 실패: ", QString::fromUtf8(e.what()));
    }
    co_return true;
}

// Takes the id by value, because the coroutine waits for the dialog long after the click handler
// that started it has returned.
QCoro::Task<> NoteCommentSection::deleteComment(QString commentId)
{
    // With no thread loaded there is no telling whether the comment has answers, so the call ends
    // without asking.
    const auto thread = container_.read(noteCommentStreamProvider(noteId_));
    if (!thread.hasValue())
        co_return;
    // Direct answers are enough to decide this. It is worked out before the dialog opens, so
    // answers arriving while it is open do not count.
    const bool hasReplies = std::any_of(thread.value().begin(), thread.value().end(),
                                        [&](const auto& c) { return c.parentId && *c.parentId == commentId; });
    // Turns null when the section is destroyed. It is tested after each of the two waits below,
    // before a member is used again.
    QPointer<NoteCommentSection> self(this);
    const bool confirmed = co_await common::confirmCommentDeletion(this, hasReplies);
    if (!self || !confirmed)
        co_return;
    bool ok = true;
    NoteCommentNotifier& writer = container_.notifier(noteCommentProvider(noteId_));
    try {
        co_await writer.deleteComment(commentId);
    } catch (const std::exception&) {
        // Only noted here; the message waits until the section is known to exist, as it is shown
        // on it.
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        common::showSnackBar(this, QStringLiteral("댓글 삭제 중 오류가 발생했습니다."), common::SnackBarColor::red);
        co_return;
    }
    // Reached after a successful delete; a failed one leaves the shown thread as it is.
    container_.invalidate(noteCommentStreamProvider(noteId_));
    common::showSnackBar(this, QStringLiteral("댓글이 삭제되었습니다."));
}

} // namespace vantorel::notes
