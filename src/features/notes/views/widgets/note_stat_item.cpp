/*
 * Builds the small icon-and-number chip of a note header and the check box of a check list. The
 * chip's constructor picks one of three paths by kind and note id, and each path calls
 * buildStatItemContent once before any live answer arrives. Later answers change just the pixmap
 * or the text of the labels made at the start. The sizes derive from one scale factor, so the
 * icon, text and spacing grow together.
 */
#include "features/notes/views/widgets/note_stat_item.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vantorel::notes {

namespace {
const QString likes = QStringLiteral("LIKES");
const QString quoted = QStringLiteral("QUOTED");
const QColor chipBlue = common::themecolors::blue;

QIcon thumb(bool filled)
{
    return common::icons::icon(filled ? common::icons::material::thumbUp : common::icons::material::thumbUpOffAlt,
                               chipBlue);
}
} // namespace

// The two special kinds need a note id; without one, even LIKES or QUOTED falls through to the
// plain icon and value at the end.
NoteStatItem::NoteStatItem(state::ProviderContainer& container, QString value, QString kind, QIcon icon,
                           std::function<void()> onTap, std::optional<QString> noteId, qreal scale, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), scale_(scale), icon_(new QLabel(this)), text_(new QLabel(this))
{
    setObjectName(QStringLiteral("NoteStatItem"));
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    icon_->setObjectName(QStringLiteral("statIcon"));
    text_->setObjectName(QStringLiteral("statText"));

    if (kind == likes && noteId) {
        // The outlined thumb stands in until the answer comes; the icon argument is not used on
        // this path, while the number is the value passed in.
        buildStatItemContent(thumb(false), value);
        const auto repository = container.read(noteRepository);
        const QString userId = container.read(common::signedInUserIdProvider);
        // The chip may be destroyed while the request is running, so the coroutine holds a guarded
        // pointer and its own copies of the repository and ids instead of using this.
        QPointer<NoteStatItem> self(this);
        const QString id = *noteId;
        async::runDetached(
            [self, repository, id, userId]() -> QCoro::Task<> {
                bool liked = false;
                try {
                    liked = co_await repository->hasUserLikedNote(id, userId);
                } catch (const std::exception&) {
                    liked = false; // an unanswered question shows the outlined thumb
                }
                // This check must stay after the co_await and before the first use of self, since
                // the pointer can become null during the wait.
                if (!self)
                    co_return;
                // The flag and the pixmap change together, so likedIconShown agrees with what is
                // drawn.
                self->liked_ = liked;
                self->icon_->setPixmap(thumb(liked).pixmap(QSize(self->iconSize(), self->iconSize()),
                                                           self->devicePixelRatioF()));
            },
            "like state");
        return;
    }
    if (kind == quoted && noteId) {
        buildStatItemContent(icon, QStringLiteral("..."));
        // An error is tested first and gives 0 even if an older count is still held. A count that
        // is being refreshed shows the dots again, not the old number.
        const auto show = [this](const state::AsyncValue<int>& count) {
            if (count.hasError())
                text_->setText(QStringLiteral("0"));
            else if (count.hasValue() && !count.isLoading())
                text_->setText(QString::number(count.value()));
            else
                text_->setText(QStringLiteral("..."));
        };
        // watch returns the present state and calls show for later ones, so a count that is
        // already known replaces the dots at once.
        show(container.watch(noteQuotesProvider(*noteId), this, show));
        return;
    }
    buildStatItemContent(icon, value);
}

// Meant to run once per chip, because it installs the widget's layout and a widget can hold just
// one. With a scale of 1.5 the icon is 30 px, the text 24 px, the gap 12 px and the bottom margin
// 3 px.
void NoteStatItem::buildStatItemContent(const QIcon& icon, const QString& text)
{
    const int iconPx = iconSize();
    if (!icon.isNull())
        icon_->setPixmap(icon.pixmap(QSize(iconPx, iconPx), devicePixelRatioF()));
    // The height is fixed even when the icon is null, so a chip without a picture keeps the same
    // row height as its neighbours.
    icon_->setFixedHeight(iconPx);
    text_->setText(text);
    QFont font = text_->font();
    font.setPixelSize(textPixelSize());
    font.setWeight(QFont::Bold);
    text_->setFont(font);
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(chipBlue.name()));
    text_->setContentsMargins(0, 0, 0, qRound(2 * scale_));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(8 * scale_));
    layout->addWidget(icon_);
    layout->addWidget(text_);
}

QString NoteStatItem::text() const
{
    return text_->text();
}

int NoteStatItem::iconSize() const
{
    return qRound(20 * scale_);
}

int NoteStatItem::textPixelSize() const
{
    return qRound(16 * scale_);
}

// The tap counts on release and inside the chip, so dragging off before letting go cancels it.
void NoteStatItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

QWidget* CheckboxBuilder::build(bool checked, std::function<void(bool)> onChanged, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("checklistBox"));
    // Set before the signal is connected, so the initial state does not come back through
    // onChanged as if the user had made it.
    box->setChecked(checked);
    box->setTristate(false);
    box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 0; padding: 0; margin: 0; }"
                                      "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 2px; }"
                                      "QCheckBox::indicator:checked { background: %2; border-color: %2; }")
                           .arg(common::themecolors::grey600.name(), common::themecolors::lightBlue.name()));
    // The box is also the context object of the connection, so the callback is dropped together
    // with the box. An empty onChanged is tolerated.
    QObject::connect(box, &QCheckBox::stateChanged, box, [onChanged = std::move(onChanged)](int state) {
        if (state == Qt::PartiallyChecked || !onChanged)
            return; // no state: ignored
        onChanged(state == Qt::Checked);
    });
    return box;
}

} // namespace vantorel::notes
