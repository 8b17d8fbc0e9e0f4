/*
 * Builds a strip of overlapping member circles, or an invitation to add members, once in the
 * constructor. The list of ids is fixed for the strip's life; NoteHeader makes a new strip when
 * sharedWith changes. Each circle watches its own profile and swaps its content through hold(),
 * while RingedCircle paints the ring and fill beneath. The strip acts as a single button, with one
 * tapped() signal for its whole area.
 */
#include "features/notes/views/note_screen/note_member_strip.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

constexpr int kRing = 2;
// What is left inside the ring: 28 - 2 * 2 = 24 px.
constexpr int kInner = NoteMemberStrip::circle - 2 * kRing;

// A circle with a white ring around whatever it holds.
class RingedCircle : public QWidget {
public:
    explicit RingedCircle(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(NoteMemberStrip::circle, NoteMemberStrip::circle);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    void setFill(const QColor& fill)
    {
        fill_ = fill;
        QWidget::update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The white disc is painted over the full size and the fill on top, 2 px smaller on each
        // side. The rim left over is the ring that sets overlapping circles apart.
        p.drawEllipse(rect());
        p.setBrush(fill_);
        p.drawEllipse(rect().adjusted(kRing, kRing, -kRing, -kRing));
    }

private:
    QColor fill_ = colors::grey400;
};

// Replaces what a circle holds by `content`, centred.
void hold(RingedCircle* circle, QWidget* content)
{
    // The old content is deleted only when control returns to the event loop. Until then the new
    // child lies above it, as later children are stacked on top.
    for (QWidget* old : circle->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    content->setParent(circle);
    // Uses the content's present size, so it must be sized before the call; a 24 px avatar lands
    // at (28 - 24) / 2 = 2.
    content->move((NoteMemberStrip::circle - content->width()) / 2, (NoteMemberStrip::circle - content->height()) / 2);
    // Needed because setParent() hides a widget, and a child added to a visible parent does not
    // appear by itself.
    content->show();
}

} // namespace

// `members` is moved from in the initialiser list, so the body must read members_.
NoteMemberStrip::NoteMemberStrip(state::ProviderContainer& container, QStringList members, QWidget* parent)
    : QWidget(parent), container_(container), members_(std::move(members))
{
    setObjectName(QStringLiteral("noteMemberStrip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (members_.isEmpty()) {
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("addMembersChip"));
        chip->setStyleSheet(QStringLiteral("#addMembersChip { border: 1px solid %1; border-radius: 14px; }"
                                           "QLabel { color: %1; }")
                                .arg(colors::blue.name()));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(10, 4, 12, 4);
        chipRow->setSpacing(4);
        auto* icon = new QLabel(chip);
        icons::setLabelIcon(icon, icons::material::personAdd, 16, colors::blue);
        chipRow->addWidget(icon);
        chipRow->addWidget(new QLabel(QStringLiteral("Add members"), chip));
        row->addWidget(chip);
        // The chip stands alone: without members there are no avatars and no pencil.
        return;
    }
    const int shown = int(std::min<qsizetype>(members_.size(), shownAvatars));
    const bool more = members_.size() > shownAvatars;
    auto* avatars = new QWidget(this);
    avatars->setObjectName(QStringLiteral("memberAvatars"));
    // Circles are placed by hand, so the width is too. Three members give 20 * 3 + 12 = 72 px,
    // with the last circle ending at 40 + 28 = 68. Seven give five avatars and the "..." circle:
    // 20 * 6 + 12 = 132 px.
    avatars->setFixedSize(step * (shown + (more ? 1 : 0)) + 12, circle);
    // Each circle covers the last 8 px of the one before it, since later children are drawn on
    // top.
    for (int i = 0; i < shown; ++i)
        avatarFor(members_[i], avatars)->move(i * step, 0);
    if (more) {
        auto* rest = new RingedCircle(avatars);
        rest->setObjectName(QStringLiteral("moreMembers"));
        auto* dots = new QLabel(QStringLiteral("..."));
        dots->setStyleSheet(QStringLiteral("color: white; font-size: 11px; font-weight: bold;"));
        dots->setFixedSize(kInner, kInner);
        dots->setAlignment(Qt::AlignCenter);
        hold(rest, dots);
        // The sixth place, at 5 * 20 = 100 px, directly after the shown avatars.
        rest->move(shownAvatars * step, 0);
    }
    row->addWidget(avatars);
    auto* pencil = new QLabel(this);
    pencil->setObjectName(QStringLiteral("editMembersIcon"));
    icons::setLabelIcon(pencil, icons::material::edit, 16, colors::grey600);
    row->addWidget(pencil);
}

QWidget* NoteMemberStrip::avatarFor(const QString& userId, QWidget* parent)
{
    auto* circle = new RingedCircle(parent);
    circle->setObjectName(QStringLiteral("memberAvatar:") + userId);
    auto apply = [circle](const state::AsyncValue<users::UserProfileModel>& value) {
        // A profile counts only when there is no error with it; an error takes the next branch and
        // anything else shows the spinner.
        if (const auto* profile = value.valueOrNull(); profile && !value.hasError()) {
            common::AvatarLook look;
            look.fill = colors::lightBlue;
            look.textPixelSize = 12;
            circle->setFill(look.fill);
            circle->setToolTip(profile->userName);
            hold(circle, common::roundAvatar(kInner, common::avatarInitial(profile->userName, QStringLiteral("?")),
                                             common::avatarPicture(profile->avatarUrl, profile->hasAvatar), look));
        } else if (value.hasError()) {
            circle->setFill(colors::grey400);
            auto* mark = new QLabel;
            mark->setObjectName(QStringLiteral("memberAvatarError"));
            icons::setLabelIcon(mark, icons::material::error, 14, Qt::white);
            // A label without a layout keeps a default size, and hold() would centre it by that.
            mark->adjustSize();
            hold(circle, mark);
        } else {
            circle->setFill(colors::grey400);
            hold(circle, new common::CustomLoadingIndicator(12, Qt::white));
        }
    };
    // The returned value fills the circle at once; `apply` then handles the later ones.
    apply(container_.watch(users::usersProvider(userId), circle, apply));
    return circle;
}

void NoteMemberStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // A widget that was pressed also gets the release outside its bounds, so the position is
    // checked: dragging off the strip cancels the tap. Releases over the circles and labels arrive
    // here too, as those widgets leave them unhandled.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace vantorel::notes
