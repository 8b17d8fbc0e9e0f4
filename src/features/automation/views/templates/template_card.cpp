/*
 * Draws a template as a clickable card and arranges such cards in a scrolling grid. A card is
 * built once from its template and stays as it is, except for the owner line, which follows a user
 * provider; clicks leave through the callbacks it was given. The grid uses no layout object:
 * placeCards computes each rectangle, and contentHeight has to use the same arithmetic so that the
 * scroll area reserves enough height. Both depend on the card count and the width, so new cards
 * and resizes lead to a new placement.
 */
#include "features/automation/views/templates/template_card.h"

#include "common/theme/app_icons.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/automation/views/automation_style.h"
#include "features/users/view_models/user_view_model.h"
#include "features/automation/views/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::automation {

namespace icons = common::icons;

// Gives local time without the year, so times exactly a year apart look the same. An invalid time
// gives an empty string.
QString templateCardTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")); }

// Counts the direct entries of the "nodes" array. A missing key or a value of another type
// converts to an empty array, so the result is 0 and not an error.
int templateNodeCount(const AutomationTemplateModel& t)
{
    return int(t.templateData.value(QStringLiteral("nodes")).toArray().size());
}

QLabel* templateTile(bool own, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setObjectName(QStringLiteral("templateTile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(style::css(own ? style::deepPurple : style::green)));
    // The pixel ratio is passed along for scaled screens: at a ratio of 2, a 26-pixel icon covers
    // 52 device pixels.
    tile->setPixmap(icons::pixmap(own ? icons::material::code : icons::material::publicIcon, 26, Qt::white,
                                  tile->devicePixelRatioF()));
    return tile;
}

namespace {

QString small() { return QStringLiteral("font-size: 11px; color: %1;").arg(style::css(style::grey600)); }

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& tip, common::icons::Glyph glyph,
                        const QColor& color)
{
    QToolButton* button = cardIconButton(parent, name, tip, glyph, color, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One colour does both jobs: as given for the text, and with 0.12 as the second argument of css
// for the background.
QLabel* chip(const QString& value, const QColor& color, QWidget* parent, const QString& name)
{
    return styledLabel(value, parent,
                QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 11px;")
                    .arg(style::css(color, 0.12), style::css(color)),
                name);
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
}

} // namespace

// own decides three things: the tile's look, whether there is a delete button, and whether the
// footer shows the creation time or the owner. The callbacks are called without a test, so the
// caller has to set each of them.
TemplateCard::TemplateCard(state::ProviderContainer& container, const AutomationTemplateModel& t, bool own,
                           TemplateCardActions actions, QWidget* parent)
    : QFrame(parent), container_(container), template_(t), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("templateCard"));
    setCursor(Qt::PointingHandCursor);
    // The selector names the card itself because QLabel is a QFrame too; a plain QFrame rule would
    // draw the border and white background around the labels inside.
    setStyleSheet(QStringLiteral("QFrame#templateCard { background: white; border-radius: 12px; border: 1px solid %1; }")
                      .arg(style::css(style::grey300)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 10);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(templateTile(own, this));
    top->addStretch();
    QToolButton* load = iconButton(this, QStringLiteral("loadTemplateButton"), QStringLiteral("Load Template"),
                                   icons::material::add, style::blue);
    connect(load, &QToolButton::clicked, this, [this] { actions_.onLoad(); });
    top->addWidget(load, 0, Qt::AlignTop);
    if (own) {
        QToolButton* remove = iconButton(this, QStringLiteral("deleteTemplateButton"), QStringLiteral("Delete Template"),
                                         icons::material::close, style::grey700);
        connect(remove, &QToolButton::clicked, this, [this] { actions_.onDelete(); });
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    auto* name = new common::ClampedLabel(t.name, 2, this);
    name->setObjectName(QStringLiteral("templateName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    name->setFont(bold);
    column->addWidget(name);

    auto* chips = new QHBoxLayout;
    chips->addWidget(chip(QStringLiteral("%1 nodes").arg(templateNodeCount(t)), style::blue, this,
                          QStringLiteral("nodeCountChip")));
    chips->addWidget(chip(t.isPublic ? QStringLiteral("Public") : QStringLiteral("Private"),
                          t.isPublic ? style::green : style::orange, this, QStringLiteral("visibilityChip")));
    chips->addStretch();
    column->addLayout(chips);

    if (t.description && !t.description->isEmpty()) {
        // simplified() turns line breaks and runs of spaces into single spaces, so a description
        // of several lines fits the one-line label: "Turn on\n  the light" becomes "Turn on the
        // light".
        auto* description = new common::ElidedLabel(t.description->simplified(), this);
        description->setObjectName(QStringLiteral("templateDescription"));
        description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::grey600)));
        column->addWidget(description);
    }
    // The grid fixes the card's height, so this stretch takes up what is left and keeps the footer
    // at the bottom whether or not there is a description.
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    if (own)
        footer->addWidget(styledLabel(QStringLiteral("Created: ") + templateCardTime(t.createdAt), this, small(),
                               QStringLiteral("createdLine")));
    else
        footer->addWidget(buildOwnerInfo(), 1);
    footer->addStretch();
    auto* like = new QToolButton(this);
    like->setObjectName(QStringLiteral("likeTemplate"));
    // The count and the heart come from the template as it was when the card was built. A click
    // does not change them here; a new state becomes visible when the tab is rebuilt with new
    // cards.
    like->setText(QString::number(t.likesCount));
    like->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    like->setIcon(icons::icon(t.isLikedByCurrentUser ? style::glyphs::favorite : style::glyphs::favoriteBorder,
                              t.isLikedByCurrentUser ? style::red : style::grey600));
    like->setAutoRaise(true);
    like->setCursor(Qt::PointingHandCursor);
    connect(like, &QToolButton::clicked, this, [this] { actions_.onLike(); });
    footer->addWidget(like);
    auto* play = new QLabel(this);
    icons::setLabelIcon(play, style::glyphs::playArrow, 16, style::grey600);
    footer->addWidget(play);
    footer->addWidget(styledLabel(QString::number(t.usageCount), this, small(), QStringLiteral("usageCount")));
    column->addLayout(footer);
}

// Buttons handle their own clicks, so pressing one does not open the preview as well, while clicks
// on plain labels pass through to the card. The rectangle test drops a press that was dragged off
// the card before release.
void TemplateCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        actions_.onPreview();
}

// Builds an empty box and fills it from the owner's provider, now and on each change. The closure
// outlives this method, so it captures the id and the formatted time by value.
QWidget* TemplateCard::buildOwnerInfo()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("ownerInfo"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString ownerId = template_.createdBy;
    const QString created = templateCardTime(template_.createdAt);
    const auto fill = [this, box, row, ownerId, created] {
        clear(row);
        const auto value = container_.read(users::usersProvider(ownerId));
        const common::AvatarLook grey{.fill = style::grey, .textPixelSize = 12};
        // A failed lookup still names the card: the avatar takes the first character of the
        // owner's id. While a retry is running this branch is passed over and the loading line
        // below shows instead.
        if (value.hasError() && !value.isLoading()) {
            row->addWidget(common::roundAvatar(24, ownerId.left(1).toUpper(), std::nullopt, grey, box));
            auto* lines = new QVBoxLayout;
            lines->setSpacing(0);
            lines->addWidget(styledLabel(QStringLiteral("Unknown user"), box, QStringLiteral("font-size: 12px;"), QStringLiteral("ownerName")));
            lines->addWidget(styledLabel(created, box, small()));
            row->addLayout(lines);
            return;
        }
        const users::UserProfileModel* profile = value.valueOrNull();
        // A profile from an earlier fetch is not shown during a reload; the loading line takes its
        // place until the value has settled.
        if (!profile || value.isLoading()) {
            row->addWidget(new common::CustomLoadingIndicator(16, std::nullopt, box));
            row->addWidget(styledLabel(QStringLiteral("Loading... • ") + created, box, small(), QStringLiteral("ownerName")));
            return;
        }
        row->addWidget(common::roundAvatar(32, common::avatarInitial(profile->userName),
                                           common::avatarPicture(profile->avatarUrl, profile->hasAvatar), grey, box));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        auto* userName = new common::ElidedLabel(profile->userName, box);
        userName->setObjectName(QStringLiteral("ownerName"));
        userName->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600;"));
        lines->addWidget(userName);
        auto* email = new common::ElidedLabel(profile->email, box);
        email->setObjectName(QStringLiteral("ownerEmail"));
        email->setStyleSheet(small());
        lines->addWidget(email);
        row->addLayout(lines, 1);
    };
    // The watch is registered with box, the widget the closure fills, instead of with the whole
    // card.
    container_.watch(users::usersProvider(ownerId), box, [fill](const auto&) { fill(); });
    fill();
    return box;
}

// ---- the grid

// The scroll area's page: as high as the cards need at its width.
class TemplateGridContent : public QWidget {
public:
    // The size policy must announce that height depends on width; the base class default does not,
    // and layout code would then have no reason to ask heightForWidth.
    explicit TemplateGridContent(TemplateGrid* grid) : QWidget(grid), grid_(grid)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return grid_->contentHeight(width); }
    // Height is only defined for a given width, so the hint starts from the present one.
    QSize sizeHint() const override { return {width(), grid_->contentHeight(width())}; }

protected:
    // Covers width changes made by the scroll area itself, for example when its vertical scroll
    // bar appears.
    void resizeEvent(QResizeEvent*) override { grid_->placeCards(width()); }

private:
    TemplateGrid* grid_;
};

TemplateGrid::TemplateGrid(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("templateGrid"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    content_ = new TemplateGridContent(this);
    loadMore_ = new QPushButton(QStringLiteral("Load More"), content_);
    loadMore_->setObjectName(QStringLiteral("loadMoreTemplates"));
    loadMore_->setCursor(Qt::PointingHandCursor);
    loadMore_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 18px; }")
                                 .arg(style::css(style::blue)));
    // Hidden explicitly, so that contentHeight leaves the button out until setCards asks for it.
    loadMore_->hide();
    connect(loadMore_, &QPushButton::clicked, this, &TemplateGrid::loadMoreRequested);
    // Comes last because setWidget may ask the content for its size hint, which ends in
    // contentHeight and reads loadMore_.
    setWidget(content_);
}

// Gives one column per 316 pixels. Adding one spacing makes up for the gap the last column lacks.
// If the sum is 1000, the division gives 3 columns; 300 gives 0, raised to 1, and 1600 gives 5,
// cut to 4.
int TemplateGrid::columnsForWidth(int availableWidth) { return std::clamp((availableWidth + spacing) / 316, 1, 4); }

// The columns follow the view's whole width, whether or not its scroll bar shows.
int TemplateGrid::columns() const { return columnsForWidth(width() - 2 * margin); }

// Takes over the new cards and retires the old ones. The button's visibility is set before the
// geometry is updated, since contentHeight counts the button only when it is shown.
void TemplateGrid::setCards(const QList<QWidget*>& cards, bool showLoadMore)
{
    // A card may be the sender of what led here: it goes once the event is done.
    for (QWidget* old : std::as_const(cards_)) {
        // Deletion waits for the event loop, so without hiding them the old cards would stay on
        // screen among the new ones until then.
        old->hide();
        old->deleteLater();
    }
    cards_ = cards;
    for (QWidget* card : cards_) {
        // setParent leaves a widget hidden, hence the show() after it.
        card->setParent(content_);
        card->show();
    }
    loadMore_->setVisible(showLoadMore);
    // Called directly because the content's width may not have changed, and then no resize event
    // would place the new cards.
    placeCards(content_->width());
    content_->updateGeometry();
}

// Must agree with placeCards, or the last row or the button would be cut off or followed by a gap.
int TemplateGrid::contentHeight(int width) const
{
    const int cols = columns();
    // Takes margins and gaps off the width and shares the rest among the columns. The lower limit
    // of 1 keeps the size positive when the view is narrower than its margins.
    const int cardWidth = std::max(1, (width - 2 * margin - spacing * (cols - 1)) / cols);
    // Rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows, and no cards give 0 rows, for
    // which the limit below keeps the gap count from going negative.
    const int rows = int((cards_.size() + cols - 1) / cols);
    int height = 2 * margin + rows * int(cardWidth / 1.5) + std::max(0, rows - 1) * spacing;
    // isVisibleTo asks whether the button would show if the content did, so the height is right
    // even while the grid sits on a hidden tab. isVisible() would be false there.
    if (loadMore_->isVisibleTo(content_))
        height += spacing + loadMore_->sizeHint().height();
    return height;
}

void TemplateGrid::placeCards(int width)
{
    const int cols = columns();
    const int cardWidth = std::max(1, (width - 2 * margin - spacing * (cols - 1)) / cols);
    // Cards keep a 3:2 shape, so one 300 wide is 200 high.
    const int cardHeight = int(cardWidth / 1.5);
    for (int i = 0; i < cards_.size(); ++i) {
        // Fills row by row: with 3 columns, card 4 lands in row 1, column 1, both counted from 0.
        const int row = i / cols;
        const int col = i % cols;
        cards_[i]->setGeometry(margin + col * (cardWidth + spacing), margin + row * (cardHeight + spacing), cardWidth,
                               cardHeight);
    }
    const int rows = int((cards_.size() + cols - 1) / cols);
    const QSize button = loadMore_->sizeHint();
    // Centres the button one spacing below the last row. It gets its place even while hidden, so
    // it is already right when shown.
    loadMore_->setGeometry((width - button.width()) / 2, margin + rows * (cardHeight + spacing), button.width(),
                           button.height());
}

// The base class goes first so that the content has its new width. Placing again is still needed,
// since the column count follows the view's width, which can change without the content's width
// changing.
void TemplateGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeCards(content_->width());
    content_->updateGeometry();
}

} // namespace vantorel::automation
