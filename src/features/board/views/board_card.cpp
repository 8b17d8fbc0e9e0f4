/*
 * Builds one post as a tile and keeps it current. The constructor creates the widgets and then
 * watches the author's profile, the user's liked posts, the like count and the comments; a change
 * in any of them runs refresh(). That method reads the providers again, updates the icon and
 * labels, and stores the author line and avatar that paintEvent() draws. Likes and deletions run
 * as detached tasks, and their results come back through the same watched providers. Background
 * and upper text lines are painted, while the bottom row is made of widgets, so paintEvent() and
 * resizeEvent() must agree on the margins.
 */
#include "features/board/views/board_card.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/network_image.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/services/board_lists.h"
#include "features/board/services/time_utils.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_style.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// Works on its own copy of the font. Pixel sizes tie the text to the tile's width instead of to a
// point size.
QFont sized(QFont font, int pixels, bool bold = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The grey disc with a white person of one diameter, drawn once per size.
QPixmap personDisc(int diameter, qreal ratio)
{
    // The key holds the ratio in hundredths, so 1.25 becomes 125 and no floating-point value is
    // hashed. Entries are never dropped; their number is bounded by the sizes and ratios that
    // occur.
    static QHash<QPair<int, int>, QPixmap> drawn;
    const QPair<int, int> key(diameter, int(ratio * 100));
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // The pixmap is allocated in device pixels but painted in logical ones: a diameter of 40 at
    // ratio 1.5 gives 60 by 60 pixels, and the drawing below still counts to 40.
    QPixmap disc(QSize(diameter, diameter) * ratio);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::grey);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    // Two thirds of the disc, centred: a diameter of 40 gives a glyph of 26 at offset 7.
    const int glyph = std::max(8, diameter * 2 / 3);
    painter.drawPixmap(QPointF((diameter - glyph) / 2.0, (diameter - glyph) / 2.0),
                       icons::pixmap(icons::material::person, glyph, Qt::white, ratio));
    // Painting ends before the pixmap goes into the cache, because copying a QPixmap that is still
    // being painted on makes a full copy instead of a shared one.
    painter.end();
    drawn.insert(key, disc);
    return disc;
}

} // namespace

// Keeps a reference to the container, which must therefore outlive the card. The post is the
// card's own copy and does not change afterwards.
BoardCard::BoardCard(state::ProviderContainer& container, BoardModel post, QWidget* parent)
    : QFrame(parent), container_(container), post_(std::move(post))
{
    setObjectName(QStringLiteral("boardCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Read once and not watched: the card keeps the user id it was built with.
    me_ = container_.read(common::signedInUserIdProvider);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
    outer->addWidget(loading_, 0, Qt::AlignCenter);
    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("boardCardBody"));
    content_->setAttribute(Qt::WA_TranslucentBackground); // the card paints its background and text
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    // The avatar, board, time, author, title and first line are painted by the card at sizes
    // that follow its width; only the bottom row holds widgets.
    column->addStretch(1);
    // The time text and first line are worked out once here, so that paintEvent() only has to
    // shorten them. Line breaks become spaces because the text is painted into a box one line
    // high.
    time_ = TimeUtils::getDetailedTime(post_.createdAt, post_.updatedAt);
    firstLine_ = firstTextLine(post_.content).replace(QLatin1Char('\n'), QLatin1Char(' '));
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

    // A child of the card and not of content_, and in no layout: resizeEvent() places it and the
    // enter and leave handlers show and hide it.
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("boardCardDelete"));
    close_->setAutoRaise(true);
    close_->setIcon(icons::icon(icons::material::close, colors::grey700));
    close_->adjustSize(); // its own size: a widget's default 100 px would put the × outside the card
    close_->hide();
    // The task gets copies of the ids and no pointer to the card, since deleting the post removes
    // it from the lists and the card may be gone before the task ends.
    connect(close_, &QToolButton::clicked, this, [this] {
        BoardViewModel& board = container_.notifier(boardProvider);
        const QString id = post_.id.value_or(QString());
        const QString me = me_;
        async::runDetached([&board, id, me] { return board.deleteBoard(id, me); }, "deleting a post");
    });

    // From here on the widgets all exist, which refresh() relies on. The callback ignores the
    // value it is handed, since refresh() reads every provider itself. Without a creator or a
    // signed-in user there is no id to look up, so those watches are left out.
    const QString postId = post_.id.value_or(QString());
    auto again = [this](const auto&) { refresh(); };
    if (!post_.creatorId.isEmpty())
        container_.watch(users::usersProvider(post_.creatorId), this, again);
    if (!me_.isEmpty())
        container_.watch(boardLikeStreamProvider(me_), this, again);
    container_.watch(boardLikeCountProvider(postId), this, again);
    container_.watch(commentStreamProvider(postId), this, again);
    // Fills the card from what the providers hold already, without waiting for a change.
    refresh();
}

// Empty until refresh() has passed its loading checks for the first time.
QString BoardCard::authorText() const
{
    return author_;
}

// Ends in one of three states: nothing shown without a signed-in user, the spinner while a needed
// profile is missing, or the content. Hiding content_ also stops paintEvent() from drawing, so its
// visibility decides for the whole card.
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
        // A failed lookup looks the same as a running one: the spinner stays until a later change
        // brings a value.
        if (value.hasError() || !value.hasValue()) {
            content_->hide();
            loading_->show();
            return;
        }
        profile = value.value();
    }
    // A named post cannot be shown without a profile, and the author line below dereferences it. A
    // post with an empty creatorId has no profile and gets through only if it is anonymous.
    if (!anonymous && !profile) {
        content_->hide();
        loading_->show();
        return;
    }
    loading_->hide();
    content_->show();
    // The fallback replaces a missing name only; an anonymous name that is present but empty is
    // shown as it is.
    author_ = anonymous ? post_.anonymousName.value_or(QStringLiteral("익명")) : profile->userName;
    // The text "undefined" in place of an address counts as having no picture.
    const bool picture = !anonymous && profile && profile->hasAvatar && profile->avatarUrl
                      && *profile->avatarUrl != QLatin1String("undefined");
    // refresh() runs on every provider change, so the image is requested only when its address
    // differs from the last one. The address is stored before the request, which keeps a refresh
    // during the download from starting a second one.
    if (picture && avatarUrl_ != *profile->avatarUrl) {
        avatarUrl_ = *profile->avatarUrl;
        common::fetchNetworkImage(this, avatarUrl_, 64, [this](const QPixmap& round) {
            avatar_ = round;
            update();
        });
    }
    personIcon_ = !picture;

    const QString postId = post_.id.value_or(QString());
    // A map that has not arrived and a post that is not in it both count as not liked.
    const auto liked = container_.read(boardLikeStreamProvider(me_));
    const bool isLiked = liked.hasValue() && liked.value().value(postId, false);
    like_->setIcon(icons::icon(isLiked ? icons::material::favorite : icons::material::favoriteBorder,
                               isLiked ? colors::red : colors::grey700));
    const auto count = container_.read(boardLikeCountProvider(postId));
    // Zero is shown as no text at all, as is a count not yet known; the comment count below
    // follows the same rule.
    likeCount_->setText(count.hasValue() && count.value() >= 1 ? QString::number(count.value()) : QString());
    const auto comments = container_.read(commentStreamProvider(postId));
    commentCount_->setText(comments.hasValue() && !comments.value().isEmpty() ? QString::number(comments.value().size())
                                                                              : QString());
    // The author line and avatar belong to no widget, so changing their fields repaints nothing by
    // itself.
    update();
}

// Draws from stored fields only and reads no provider. Positions run from top to bottom, each
// derived from the font metrics of the lines above.
void BoardCard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!content_->isVisible())
        return;
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    // A share of the width, rounded down and at least 8: 0.035 of 500 gives 17, while 0.02 of 250
    // gives 5 and is raised to 8.
    const auto px = [w](double share) { return std::max(8, int(w * share)); };
    const QFont base = font();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Must stay the same formula as in resizeEvent(), or the painted text and the bottom row no
    // longer line up.
    const int inset = px(0.02);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::cardBackground);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), style::cardRadius, style::cardRadius);
    const int margin = 2 * inset;
    const int diameter = 2 * px(0.05);
    const QRect disc(margin, margin, diameter, diameter);
    if (personIcon_ || avatar_.isNull()) {
        painter.drawPixmap(disc.topLeft(), personDisc(diameter, devicePixelRatioF()));
    } else {
        painter.drawPixmap(disc, avatar_);
    }
    // QRect::right() is the last pixel inside, so at width 500 (margin 20, diameter 50) the text
    // starts at 20 + 49 + 20 = 89.
    const int left = disc.right() + margin;
    const int right = w - margin;
    const QFont boardFont = sized(base, px(0.035), true);
    const QFont small = sized(base, px(0.03));
    painter.setFont(boardFont);
    const QFontMetrics boardMetrics(boardFont);
    // The board name has first claim on the line and the time gets the rest. A name that fills the
    // line puts timeLeft past the right edge, hence the clamping to 0 below.
    const int boardWidth = std::min(right - left, boardMetrics.horizontalAdvance(post_.boardName));
    painter.setPen(colors::grey900);
    painter.drawText(QRect(left, margin, boardWidth, boardMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     boardMetrics.elidedText(post_.boardName, Qt::ElideRight, boardWidth));
    painter.setFont(small);
    const QFontMetrics smallMetrics(small);
    painter.setPen(colors::grey600);
    const int timeLeft = left + boardWidth + 6;
    painter.drawText(QRect(timeLeft, margin, std::max(0, right - timeLeft), boardMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(time_, Qt::ElideRight, std::max(0, right - timeLeft)));
    painter.drawText(QRect(left, margin + boardMetrics.height(), right - left, smallMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(author_, Qt::ElideRight, right - left));
    // Starts below whichever reaches lower, the disc or the two text lines, since their sizes have
    // separate minimums.
    int y = std::max(disc.bottom(), margin + boardMetrics.height() + smallMetrics.height()) + int(h * 0.02) + 4;
    const QFont titleFont = sized(base, px(0.04), true);
    const QFontMetrics titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(colors::grey900);
    painter.drawText(QRect(margin, y, right - margin, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(post_.title, Qt::ElideRight, right - margin));
    y += titleMetrics.height() + int(h * 0.02);
    const QFont textFont = sized(base, px(0.035));
    const QFontMetrics textMetrics(textFont);
    painter.setFont(textFont);
    painter.drawText(QRect(margin, y, right - margin, textMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     textMetrics.elidedText(firstLine_, Qt::ElideRight, right - margin));
}

// Repeats the insets of paintEvent() as layout margins and keeps the close button 10 px from the
// right edge.
void BoardCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int inset = std::max(8, int(width() * 0.02));
    content_->layout()->setContentsMargins(2 * inset, inset, 2 * inset, inset);
    close_->move(width() - close_->sizeHint().width() - 10, 12);
}

void BoardCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    hover_ = true;
    // Two empty ids would compare equal, so a signed-in user is required before the ids are
    // compared. Raising puts the button above content_, its sibling, which covers the card.
    close_->setVisible(!me_.isEmpty() && post_.creatorId == me_);
    close_->raise();
}

// Moving onto a child widget sends the card no leave event, so the close button stays while the
// pointer is on it.
void BoardCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    hover_ = false;
    close_->hide();
}

// A release outside the card does not count, so a press can be cancelled by dragging away. The
// tool buttons handle their own clicks, while clicks on the labels pass through to here.
void BoardCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(post_);
}

// Copies the ids before waiting and touches no member afterwards. The heart and count change
// through the watched providers, not here.
QCoro::Task<> BoardCard::toggleLike()
{
    const QString postId = post_.id.value_or(QString());
    const QString me = me_;
    co_await toggleBoardLike(container_, postId, me);
}

} // namespace vantorel::board
