/*
 * Builds the row of blocks above an open note and replaces it whole when something it shows has
 * changed. setNote() and resizeEvent() lead to rebuild(): the first compares key() with builtKey_,
 * the second compares the metrics for the new width. The publisher and contributor blocks contain
 * slots whose content follows watched profiles and merge requests, so names, avatars and the
 * contributor count change without a rebuild. pill_ and strip_ point into the current row and hold
 * good only until the next rebuild().
 */
#include "features/notes/views/note_screen/note_header.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/views/merge/profile_watch.h"
#include "features/notes/views/note_screen/note_member_strip.h"
#include "features/notes/views/note_screen/note_sharing_pill.h"
#include "features/notes/views/widgets/note_stat_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// Shared by the blocks so that their content, centred between two stretches, lines up across the
// row. Only the visibility block of a members-only note is taller.
constexpr int kGroupHeight = 80;
constexpr int kLoadingSize = 24;
// Limits the circles, not the number beside the caption: eight contributors give "8" and five
// avatars.
constexpr int kMaxContributorAvatars = 5;

QLabel* text(const QString& value, qreal pixelSize, const QColor& color, int weight, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    // QFont takes only pixel sizes above zero, hence the floor of 1. Sizes arrive as fractions: at
    // the smallest scale m.name - 1 is 11.05 - 1 = 10.05 and becomes 10.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// An avatar circle of the header: the profile's picture, else a person glyph.
QWidget* avatarCircle(const users::UserProfileModel& profile, int size, QWidget* parent)
{
    QLabel* avatar = common::personAvatar(size, common::avatarPicture(profile.avatarUrl, profile.hasAvatar), parent);
    // setStyleSheet() replaces the whole sheet, so the border is appended to whatever
    // personAvatar() has set.
    avatar->setStyleSheet(avatar->styleSheet() + QStringLiteral(" border: 1px solid %1;").arg(colors::grey300.name()));
    return avatar;
}

// Empties a slot whose content follows a live value.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Hands the layout back through the reference for the caller to fill. The blocks put a stretch
// before and after their content, which keeps it vertically centred within the fixed height.
QWidget* column(QWidget* parent, QVBoxLayout*& layout)
{
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return w;
}

} // namespace

// For a width of 1000 the ratio 0.833 is raised to 0.85, which gives spacing 20.4, caption 12
// (from 11.9), name 11.05, avatar 28 (from 27.2), margin 24 and publisherWidth 100.
NoteHeaderMetrics NoteHeaderMetrics::forWidth(qreal width)
{
    NoteHeaderMetrics m;
    // The scale stays at 0.85 below 1020 px and at 1 from 1200 px on. Beyond those widths only
    // publisherWidth still varies, down to 600 px and up to 1800 px.
    m.scale = std::clamp(width / 1200.0, 0.85, 1.0);
    m.spacing = std::clamp(24 * m.scale, 12.0, 24.0);
    m.caption = std::clamp(14 * m.scale, 12.0, 14.0);
    m.name = std::clamp(13 * m.scale, 11.0, 13.0);
    m.avatar = std::clamp(32 * m.scale, 28.0, 32.0);
    m.margin = 40 * m.scale - 10;
    m.publisherWidth = std::clamp(width * 0.1, 60.0, 180.0);
    return m;
}

NoteHeader::NoteHeader(state::ProviderContainer& container, QWidget* parent)
    : QScrollArea(parent), container_(container)
{
    setObjectName(QStringLiteral("noteHeader"));
    setFrameShape(QFrame::NoFrame);
    // The row takes the width and, below what its content needs, scrolls.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The height is fixed by rebuild() from the row's content, so the surrounding layout must not
    // stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // Stays hidden until setNote() brings a note.
    hide();
}

// The set answers "seen before?" while the list keeps the order of first appearance. Merged by a,
// open by b, merged by c, merged by a gives [a, c].
QStringList NoteHeader::contributorsOf(const QList<MergeRequestModel>& requests)
{
    QStringList ids;
    QSet<QString> seen;
    for (const MergeRequestModel& r : requests) {
        if (r.status == QLatin1String("merged") && !seen.contains(r.creatorId)) {
            seen.insert(r.creatorId);
            ids.append(r.creatorId);
        }
    }
    return ids;
}

void NoteHeader::setNote(const std::optional<NoteModel>& note, const QString& userId)
{
    // Both fields must be stored before key() is called, since it reads them.
    note_ = note;
    userId_ = userId;
    // Showing the widget can deliver a pending resize, and that may already rebuild the row.
    // Comparing the keys afterwards then saves building it twice.
    setVisible(note.has_value());
    // When the note goes away the key becomes empty, so rebuild() still runs once to drop the old
    // row.
    if (key() != builtKey_)
        rebuild();
}

void NoteHeader::resizeEvent(QResizeEvent* event)
{
    // The base class has to lay out the viewport and the row for the new size first.
    QScrollArea::resizeEvent(event);
    const NoteHeaderMetrics next = NoteHeaderMetrics::forWidth(width());
    // Stops a height change, or a width that gives equal metrics (1900 and 2000 both give scale 1
    // and publisherWidth 180), from rebuilding. It also ends the resize that setFixedHeight() in
    // rebuild() causes. The default metrics have publisherWidth 0, which forWidth() cannot return,
    // so the first resize does rebuild.
    if (next == metrics_)
        return;
    metrics_ = next;
    rebuild();
}

// Joins the note and user values the row is built from. A value newly shown from the note must be
// added here, or setNote() will leave the old one on screen. The title is not part of it, so
// editing the title costs no rebuild. Without a note the key is empty, which no built row's key
// can be because of its separators.
QString NoteHeader::key() const
{
    if (!note_)
        return {};
    const NoteModel& n = *note_;
    return QStringList{n.id.value_or(QString()), n.creatorId, userId_, QString::number(n.isShared),
                       QString::number(n.likesCount), sharingTypeText(n.sharingType), n.sharedWith.join(u','),
                       n.createdAt.toString(Qt::ISODate), QString::number(metrics_.scale)}
        .join(u'|');
}

void NoteHeader::rebuild()
{
    // Recorded before the early return, so that having no note also counts as built.
    builtKey_ = key();
    // Both widgets belong to the row being dropped, and visibilityBlock() sets them again only for
    // the note's creator. Without this reset the accessors would return pointers to deleted
    // widgets.
    pill_ = nullptr;
    strip_ = nullptr;
    // takeWidget() passes ownership of the row to this method, which therefore has to delete it.
    if (QWidget* old = takeWidget())
        old->deleteLater(); // it may be the sender of what asked for this
    if (!note_)
        return;
    const NoteHeaderMetrics& m = metrics_;
    // Has no parent yet; setWidget() below takes ownership.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("noteHeaderRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(qRound(m.margin), 0, qRound(m.margin), 0);
    layout->setSpacing(0);

    // Publisher, date and contributors: shown for a shared note, their space kept otherwise.
    auto* about = new QWidget(row);
    about->setObjectName(QStringLiteral("noteHeaderAbout"));
    auto* aboutRow = new QHBoxLayout(about);
    aboutRow->setContentsMargins(0, 0, 0, 0);
    aboutRow->setSpacing(0);
    aboutRow->addWidget(publisherBlock(about));
    aboutRow->addWidget(divider(m.spacing, about));
    aboutRow->addWidget(dateBlock(about));
    aboutRow->addWidget(divider(m.spacing, about));
    aboutRow->addWidget(contributorBlock(about));
    layout->addWidget(about);
    layout->addSpacing(qRound(5 * m.scale));
    QWidget* stats = statsBlock(row);
    layout->addWidget(stats);
    for (QWidget* w : {about, stats}) {
        QSizePolicy policy = w->sizePolicy();
        // A hidden widget normally gives up its place in the layout. Retaining its size keeps the
        // visibility block in the same position whether the note is shared or private.
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->setVisible(note_->isShared);
    }
    // Null when the signed-in user is not the note's creator.
    if (QWidget* visibility = visibilityBlock(row))
        layout->addWidget(visibility);
    layout->addStretch(1);
    // QScrollArea wants the layout in place before the widget is set, so this comes after the
    // blocks are added.
    setWidget(row);
    // Room for the horizontal bar is included even while it is not shown, so its appearance
    // doesn't cover the blocks. The vertical bar is off, so a height too small would cut the
    // content.
    setFixedHeight(row->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
}

QWidget* NoteHeader::caption(const QString& value, QWidget* parent) const
{
    return text(value, metrics_.caption, colors::grey600, QFont::Normal, parent);
}

// Takes 2 * side + 1 px of width: a gap of 24 gives 49 px with the line in the middle.
QWidget* NoteHeader::divider(qreal gap, QWidget* parent) const
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    const int side = std::max(0, qRound(gap));
    row->setContentsMargins(side, 0, side, 0);
    auto* line = new QFrame(holder);
    line->setObjectName(QStringLiteral("noteHeaderDivider"));
    line->setFixedSize(1, 30);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(colors::grey300.name()));
    row->addWidget(line);
    return holder;
}

QWidget* NoteHeader::publisherBlock(QWidget* parent)
{
    const NoteHeaderMetrics& m = metrics_;
    QVBoxLayout* layout = nullptr;
    QWidget* block = column(parent, layout);
    block->setObjectName(QStringLiteral("publisherBlock"));
    block->setFixedHeight(kGroupHeight);
    // Only an upper limit: a long name or address cannot push the other blocks aside.
    block->setMaximumWidth(qRound(m.publisherWidth));
    layout->addStretch(1);
    layout->addWidget(caption(QStringLiteral("Publisher"), block));
    layout->addSpacing(4);
    auto* slot = new QWidget(block);
    auto* slotRow = new QHBoxLayout(slot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot);
    // Copied into locals for the callback, which outlives this call. Capturing `m` by reference
    // would tie it to metrics_, which the next resize overwrites.
    const int avatar = qRound(m.avatar);
    const qreal nameSize = m.name;
    const qreal gap = 8 * m.scale;
    merge::watchProfile(container_, note_->creatorId, slot, [slot, slotRow, avatar, nameSize, gap](const merge::ProfileValue& value) {
        clear(slotRow);
        // The error is tested before the value, so a profile that arrives along with an error is
        // not shown.
        if (value.hasError()) {
            slotRow->addWidget(text(QStringLiteral("Error: ") + value.error()->message(), nameSize, colors::red, QFont::Normal, slot));
            return;
        }
        const users::UserProfileModel* profile = value.valueOrNull();
        if (!profile) {
            slotRow->addWidget(new common::CustomLoadingIndicator(kLoadingSize, std::nullopt, slot));
            slotRow->addStretch(1);
            return;
        }
        slotRow->setSpacing(qRound(gap));
        slotRow->addWidget(avatarCircle(*profile, avatar, slot));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        QLabel* name = text(profile->userName, nameSize, colors::grey900, QFont::DemiBold, slot);
        name->setObjectName(QStringLiteral("publisherName"));
        QLabel* email = text(profile->email, nameSize - 1, colors::grey600, QFont::Normal, slot);
        email->setObjectName(QStringLiteral("publisherEmail"));
        for (QLabel* l : {name, email}) {
            // Ignored makes the layout disregard the text's own width, so a long name is clipped
            // to the space left beside the avatar. The minimum keeps a little of it visible.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setMinimumWidth(20);
            names->addWidget(l);
        }
        slotRow->addLayout(names, 1);
    });
    layout->addStretch(1);
    return block;
}

QWidget* NoteHeader::dateBlock(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    QWidget* block = column(parent, layout);
    block->setFixedHeight(kGroupHeight);
    layout->addStretch(1);
    layout->addWidget(caption(QStringLiteral("Latest Update"), block));
    layout->addSpacing(10);
    // Converted to local time first, since the day may differ: 23:30 UTC is already the next day
    // at UTC+9.
    QLabel* date = text(note_->createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), metrics_.name,
                        colors::grey900, QFont::Normal, block);
    date->setObjectName(QStringLiteral("noteHeaderDate"));
    layout->addWidget(date);
    layout->addStretch(1);
    return block;
}

// Sets up two slots, one for the count beside the caption and one for the avatars below it.
// fillContributors() fills both from the same merge request list.
QWidget* NoteHeader::contributorBlock(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    QWidget* block = column(parent, layout);
    block->setObjectName(QStringLiteral("contributorBlock"));
    block->setFixedHeight(kGroupHeight);
    layout->addStretch(1);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(qRound(4 * metrics_.scale));
    line->addWidget(caption(QStringLiteral("Contributor"), block));
    auto* chipSlot = new QWidget(block);
    chipSlot->setObjectName(QStringLiteral("contributorCountSlot"));
    // A layout constructed with a widget installs itself there, so it is reached through layout()
    // afterwards.
    new QHBoxLayout(chipSlot);
    chipSlot->layout()->setContentsMargins(0, 0, 0, 0);
    line->addWidget(chipSlot);
    line->addStretch(1);
    layout->addLayout(line);
    layout->addSpacing(8);
    auto* avatarSlot = new QWidget(block);
    avatarSlot->setObjectName(QStringLiteral("contributorAvatars"));
    // Must remain a QHBoxLayout, because fillContributors() casts to that type without a check.
    new QHBoxLayout(avatarSlot);
    avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    avatarSlot->layout()->setSpacing(qRound(8 * metrics_.scale));
    layout->addWidget(avatarSlot);
    layout->addStretch(1);
    // A note without an id has no merge requests to ask for; the slots then stay empty under the
    // caption.
    if (note_->id) {
        auto apply = [this, chipSlot, avatarSlot](const state::AsyncValue<QList<MergeRequestModel>>& value) {
            fillContributors(chipSlot, avatarSlot, value);
        };
        // watch() takes the callback for later values and returns the present one. Applying that
        // at once gives the slots content before the first change.
        apply(container_.watch(mergeRequestsProvider(*note_->id), avatarSlot, apply));
    }
    return block;
}

void NoteHeader::fillContributors(QWidget* chipSlot, QWidget* avatarSlot,
                                  const state::AsyncValue<QList<MergeRequestModel>>& value)
{
    // Both slots are emptied before any early return. The error, loading and empty cases fill only
    // the avatar slot, so an earlier count would otherwise remain.
    for (QWidget* slot : {chipSlot, avatarSlot})
        clear(slot->layout());
    const NoteHeaderMetrics& m = metrics_;
    auto* avatars = static_cast<QHBoxLayout*>(avatarSlot->layout());
    if (value.hasError()) {
        avatars->addWidget(text(QStringLiteral("Error: ") + value.error()->message(), m.name - 1, colors::red,
                                QFont::Normal, avatarSlot));
        return;
    }
    const QList<MergeRequestModel>* requests = value.valueOrNull();
    // A list that is being loaded again counts as loading even if the earlier one is still there,
    // so the spinner replaces the old avatars.
    if (!requests || value.isLoading()) {
        avatars->addWidget(new common::CustomLoadingIndicator(kLoadingSize, std::nullopt, avatarSlot));
        return;
    }
    const QStringList contributors = contributorsOf(*requests);
    if (contributors.isEmpty()) {
        QLabel* none = text(QStringLiteral("No contributors yet"), m.name - 1, colors::grey600, QFont::Normal, avatarSlot);
        none->setObjectName(QStringLiteral("noContributors"));
        avatars->addWidget(none);
        return;
    }
    QLabel* chip = text(QString::number(contributors.size()), m.name - 1, colors::grey900, QFont::Bold, chipSlot);
    chip->setObjectName(QStringLiteral("contributorCount"));
    chip->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: 1px 7px;")
                            .arg(colors::grey200.name())
                            .arg(qRound(10 * m.scale)));
    chipSlot->layout()->addWidget(chip);
    const int size = qRound(m.avatar);
    for (const QString& id : contributors.mid(0, kMaxContributorAvatars)) {
        // The fixed-size holder keeps its place in the row while its content changes between
        // spinner, picture and nothing. Each one follows its own profile, so a slow or failing one
        // doesn't affect the others.
        auto* holder = new QWidget(avatarSlot);
        holder->setObjectName(QStringLiteral("contributorAvatar:") + id);
        holder->setFixedSize(size, size);
        auto* inner = new QHBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        merge::watchProfile(container_, id, holder, [holder, inner, size](const merge::ProfileValue& profile) {
            clear(inner);
            if (profile.hasError()) {
                // An earlier value may have set a name here, so the tooltip goes together with the
                // picture.
                holder->setToolTip({});
                return; // a profile that fails shows nothing
            }
            if (const users::UserProfileModel* p = profile.valueOrNull()) {
                holder->setToolTip(p->userName + QLatin1Char('\n') + p->email);
                inner->addWidget(avatarCircle(*p, size, holder));
            } else {
                inner->addWidget(new common::CustomLoadingIndicator(kLoadingSize, std::nullopt, holder));
            }
        });
        avatars->addWidget(holder);
    }
}

QWidget* NoteHeader::statsBlock(QWidget* parent)
{
    const NoteHeaderMetrics& m = metrics_;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("noteHeaderStats"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Puts a caption above a ready-made item. The items are created without a parent and join
    // their column here, which then owns them.
    const auto stat = [&](const QString& title, QWidget* item) {
        QVBoxLayout* layout = nullptr;
        QWidget* c = column(block, layout);
        c->setFixedHeight(kGroupHeight);
        layout->addStretch(1);
        layout->addWidget(caption(title, c));
        layout->addSpacing(7);
        item->setParent(c);
        layout->addWidget(item);
        layout->addStretch(1);
        return c;
    };
    // The tap is only passed on as a signal. A changed likesCount alters key(), so the next
    // setNote() builds a new item with the new number.
    auto* likes = new NoteStatItem(container_, QString::number(note_->likesCount), QStringLiteral("LIKES"),
                                   icons::icon(icons::material::thumbUpOffAlt, colors::grey700),
                                   [this] { emit likeTapped(); }, note_->id, m.scale);
    likes->setObjectName(QStringLiteral("likesStat"));
    auto* quoted = new NoteStatItem(container_, QStringLiteral("0"), QStringLiteral("QUOTED"),
                                    icons::icon(icons::material::formatQuote, colors::grey700), {}, note_->id, m.scale);
    quoted->setObjectName(QStringLiteral("quotedStat"));
    row->addWidget(stat(QStringLiteral("Likes"), likes));
    // Slightly tighter than the other dividers: 24 - 5 = 19 px each side at full scale.
    row->addWidget(divider(m.spacing - 5, block));
    row->addWidget(stat(QStringLiteral("Quoted"), quoted));
    return block;
}

QWidget* NoteHeader::visibilityBlock(QWidget* parent)
{
    // pill_ and strip_ stay null in this case, so callers of their accessors must expect that.
    if (note_->creatorId != userId_)
        return nullptr;
    const NoteHeaderMetrics& m = metrics_;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("visibilitySection"));
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // For a private note the blocks to the left are hidden, and a divider would stand beside empty
    // space.
    if (note_->isShared)
        row->addWidget(divider(m.spacing, section));
    const bool members = note_->sharingType == SharingType::OnlyMembers;
    QVBoxLayout* layout = nullptr;
    QWidget* block = column(section, layout);
    // The extra height holds the 8 px gap and the member strip below the pill.
    block->setFixedHeight(members ? 120 : kGroupHeight);
    layout->addStretch(1);
    pill_ = new NoteSharingPill(note_->sharingType, m.scale, block);
    pill_->setFixedSize(pill_->sizeHint());
    // Choosing a type changes nothing here. The row follows when setNote() brings a note with the
    // new sharingType, which is part of key().
    connect(pill_, &NoteSharingPill::chosen, this, &NoteHeader::sharingTypeChosen);
    layout->addWidget(pill_);
    if (members) {
        layout->addSpacing(8);
        strip_ = new NoteMemberStrip(container_, note_->sharedWith, block);
        connect(strip_, &NoteMemberStrip::tapped, this, &NoteHeader::membersTapped);
        layout->addWidget(strip_, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    row->addWidget(block);
    return section;
}

} // namespace vantorel::notes
