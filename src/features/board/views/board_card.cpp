#include "features/board/views/board_card.h"

#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/network_image.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/board/services/board_lists.h"
#include "features/board/services/time_utils.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_style.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;
namespace colors = common::themecolors;

BoardCard::BoardCard(state::ProviderContainer& container, BoardModel post, QWidget* parent)
    : QFrame(parent), container_(container), post_(std::move(post))
{
    setObjectName(QStringLiteral("boardCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const auto auth = container_.read(authentication::authStateProvider);
    if (const auto* user = auth.valueOrNull(); user && *user)
        me_ = (*user)->id;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
    outer->addWidget(loading_, 0, Qt::AlignCenter);
    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("boardCardBody"));
    content_->setStyleSheet(QStringLiteral("#boardCardBody { background: %1; border-radius: %2px; }")
                                .arg(style::cardBackground.name())
                                .arg(style::cardRadius));
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    auto* top = new QHBoxLayout;
    avatar_ = new QLabel(content_);
    avatar_->setAlignment(Qt::AlignCenter);
    top->addWidget(avatar_);
    auto* heading = new QVBoxLayout;
    auto* line = new QHBoxLayout;
    board_ = new QLabel(post_.boardName, content_);
    board_->setObjectName(QStringLiteral("boardCardBoard"));
    line->addWidget(board_);
    time_ = new common::ElidedLabel(TimeUtils::getDetailedTime(post_.createdAt, post_.updatedAt), content_);
    time_->setObjectName(QStringLiteral("boardCardTime"));
    line->addWidget(time_, 1);
    heading->addLayout(line);
    author_ = new QLabel(content_);
    author_->setObjectName(QStringLiteral("boardCardAuthor"));
    heading->addWidget(author_);
    top->addLayout(heading, 1);
    column->addLayout(top);
    title_ = new common::ElidedLabel(post_.title, content_);
    title_->setObjectName(QStringLiteral("boardCardTitle"));
    column->addWidget(title_);
    firstLine_ = new common::ElidedLabel(firstTextLine(post_.content).replace(QLatin1Char('\n'), QLatin1Char(' ')), content_);
    firstLine_->setObjectName(QStringLiteral("boardCardText"));
    column->addWidget(firstLine_);
    column->addStretch(1);
    auto* bottom = new QHBoxLayout;
    like_ = new QToolButton(content_);
    like_->setObjectName(QStringLiteral("boardCardLike"));
    like_->setAutoRaise(true);
    like_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    like_->setText(QStringLiteral("좋아요"));
    connect(like_, &QToolButton::clicked, this, [this] { async::runDetached([this] { return toggleLike(); }, "liking a post"); });
    bottom->addWidget(like_);
    likeCount_ = new QLabel(content_);
    likeCount_->setObjectName(QStringLiteral("boardCardLikeCount"));
    likeCount_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
    bottom->addWidget(likeCount_);
    bottom->addStretch(1);
    auto* bubble = new QLabel(content_);
    icons::setLabelIcon(bubble, icons::material::chatBubbleOutline, 14, colors::grey700);
    bottom->addWidget(bubble);
    bottom->addWidget(new QLabel(QStringLiteral("댓글"), content_));
    commentCount_ = new QLabel(content_);
    commentCount_->setObjectName(QStringLiteral("boardCardCommentCount"));
    commentCount_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
    bottom->addWidget(commentCount_);
    bottom->addStretch(1);
    auto* shareIcon = new QLabel(content_);
    icons::setLabelIcon(shareIcon, icons::material::share, 14, colors::grey700);
    bottom->addWidget(shareIcon);
    share_ = new QLabel(QStringLiteral("공유하기"), content_);
    bottom->addWidget(share_);
    column->addLayout(bottom);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("boardCardDelete"));
    close_->setAutoRaise(true);
    close_->setIcon(icons::icon(icons::material::close, colors::grey700));
    close_->hide();
    connect(close_, &QToolButton::clicked, this, [this] {
        BoardViewModel& board = container_.notifier(boardProvider);
        const QString id = post_.id.value_or(QString());
        const QString me = me_;
        async::runDetached([&board, id, me] { return board.deleteBoard(id, me); }, "deleting a post");
    });

    const QString postId = post_.id.value_or(QString());
    auto again = [this](const auto&) { refresh(); };
    if (!post_.creatorId.isEmpty())
        container_.watch(users::usersProvider(post_.creatorId), this, again);
    if (!me_.isEmpty())
        container_.watch(boardLikeStreamProvider(me_), this, again);
    container_.watch(boardLikeCountProvider(postId), this, again);
    container_.watch(commentStreamProvider(postId), this, again);
    refresh();
}

QString BoardCard::authorText() const
{
    return author_->text();
}

void BoardCard::refresh()
{
    if (me_.isEmpty()) {
        content_->hide();
        loading_->hide();
        return;
    }
    const bool anonymous = post_.isAnonymous;
    std::optional<users::UserProfileModel> profile;
    if (!post_.creatorId.isEmpty()) {
        const auto value = container_.read(users::usersProvider(post_.creatorId));
        if (value.hasError() || !value.hasValue()) {
            content_->hide();
            loading_->show();
            return;
        }
        profile = value.value();
    }
    if (!anonymous && !profile) {
        content_->hide();
        loading_->show();
        return;
    }
    loading_->hide();
    content_->show();
    author_->setText(anonymous ? post_.anonymousName.value_or(QStringLiteral("익명")) : profile->userName);
    const bool picture = !anonymous && profile && profile->hasAvatar && profile->avatarUrl
                      && *profile->avatarUrl != QLatin1String("undefined");
    personIcon_ = !picture;
    if (picture)
        common::loadNetworkImage(avatar_, *profile->avatarUrl, avatar_->width());

    const QString postId = post_.id.value_or(QString());
    const auto liked = container_.read(boardLikeStreamProvider(me_));
    const bool isLiked = liked.hasValue() && liked.value().value(postId, false);
    like_->setIcon(icons::icon(isLiked ? icons::material::favorite : icons::material::favoriteBorder,
                               isLiked ? colors::red : colors::grey700));
    const auto count = container_.read(boardLikeCountProvider(postId));
    likeCount_->setText(count.hasValue() && count.value() >= 1 ? QString::number(count.value()) : QString());
    const auto comments = container_.read(commentStreamProvider(postId));
    commentCount_->setText(comments.hasValue() && !comments.value().isEmpty() ? QString::number(comments.value().size())
                                                                              : QString());
    applySizes();
}

void BoardCard::applySizes()
{
    const int w = std::max(1, width());
    const auto px = [w](double share) { return std::max(8, int(w * share)); };
    const int diameter = 2 * px(0.05);
    avatar_->setFixedSize(diameter, diameter);
    if (personIcon_)
        avatar_->setPixmap(icons::pixmap(icons::material::person, diameter, Qt::white, devicePixelRatioF()));
    avatar_->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(colors::grey.name()).arg(diameter / 2));
    board_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(px(0.035)));
    time_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colors::grey600.name()).arg(px(0.03)));
    author_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colors::grey600.name()).arg(px(0.03)));
    title_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(px(0.04)));
    firstLine_->setStyleSheet(QStringLiteral("font-size: %1px;").arg(px(0.035)));
    layout()->setContentsMargins(px(0.02), px(0.02), px(0.02), px(0.02));
}

void BoardCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    applySizes();
    close_->move(width() - close_->sizeHint().width() - 10, 12);
}

void BoardCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    hover_ = true;
    close_->setVisible(!me_.isEmpty() && post_.creatorId == me_);
    close_->raise();
}

void BoardCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    hover_ = false;
    close_->hide();
}

void BoardCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(post_);
}

QCoro::Task<> BoardCard::toggleLike()
{
    QPointer<BoardCard> self(this);
    const QString postId = post_.id.value_or(QString());
    const QString me = me_;
    state::ProviderContainer& container = container_;
    BoardViewModel& board = container.notifier(boardProvider);
    try {
        co_await board.toggleLike(postId, me);
        container.invalidate(boardLikeStreamProvider(me));
        container.invalidate(boardLikeCountProvider(postId));
    } catch (const std::exception& e) {
        vlog::warn("Error toggling like: ", e.what());
    }
    (void)self;
}

} // namespace vantorel::board
