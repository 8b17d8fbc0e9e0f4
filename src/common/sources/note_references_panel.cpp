/*
 * Fills a ReferencePanel with one card per note. The constructor builds the cards once from the
 * list; after that just the author rows change, each redrawn by the callback that authorRow gives
 * to the host's watch function. Taps and author updates can arrive late, so both callbacks hold a
 * QPointer and do nothing once their widget is gone.
 */
#include "common/sources/note_references_panel.h"

#include "common/sources/sources_style.h"
#include "common/theme/app_icons.h"
#include "common/utils/delta_text.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantorel::common {

namespace style = sources_style;

namespace {

QLabel* textLabel(const QString& text, const QColor& color, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The colour goes through a style sheet because the panel's own "QLabel { color }" rule would
    // win over a palette colour.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    return label;
}

} // namespace

NoteReferencesPanel::NoteReferencesPanel(QList<ReferencedNote> notes, NoteAuthorWatch watchAuthor,
                                         std::function<void()> onClose, QWidget* parent)
    : ReferencePanel(QStringLiteral("참조된 노트"), std::move(onClose), parent), watchAuthor_(std::move(watchAuthor))
{
    setObjectName(QStringLiteral("noteReferencesPanel"));
    // The body's last item is the stretch added by ReferencePanel, so each card goes in just
    // before it: the first at 0, the second at 1, which keeps the list's order.
    for (const ReferencedNote& note : notes)
        body()->insertWidget(body()->count() - 1, noteCard(note));
}

QString NoteReferencesPanel::contentPreview(const QJsonArray& content)
{
    return deltaPreviewText(content); // the same preview as the note search's
}

QWidget* NoteReferencesPanel::noteCard(const ReferencedNote& note)
{
    const QPointer<NoteReferencesPanel> self(this);
    // `open` is copied into the handler, since the list of notes is the constructor's parameter
    // and is gone by the time of a tap.
    auto* card = new ReferenceCard(
        [self, open = note.open] {
            if (self && open)
                open(self);
        },
        this);
    card->setObjectName(QStringLiteral("noteReferenceCard"));

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* title = new ElidedLabel(note.title, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    top->addWidget(title, 1);
    auto* heart = new QLabel(card);
    icons::setLabelIcon(heart, icons::material::favorite, 16, style::heart);
    top->addWidget(heart);
    auto* likes = textLabel(QString::number(note.likesCount), style::panelText, 13, card);
    likes->setObjectName(QStringLiteral("likesCount"));
    top->addWidget(likes);
    card->column()->addLayout(top);

    auto* preview = new ClampedLabel(contentPreview(note.content), 3, card);
    preview->setObjectName(QStringLiteral("contentPreview"));
    QPalette grey = preview->palette();
    grey.setColor(QPalette::WindowText, style::secondaryText);
    preview->setPalette(grey);
    card->column()->addWidget(preview);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(authorRow(note.creatorId, card), 1);
    // The date is that of the user's time zone, so a note made late in the evening UTC may show
    // the next day.
    auto* date = textLabel(note.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), style::secondaryText, 12, card);
    date->setObjectName(QStringLiteral("createdDate"));
    bottom->addWidget(date);
    card->column()->addLayout(bottom);
    return card;
}

QWidget* NoteReferencesPanel::authorRow(const QString& creatorId, QWidget* card)
{
    auto* holder = new QWidget(card);
    holder->setObjectName(QStringLiteral("noteAuthor"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Without a watch function the card keeps an empty holder, which still takes the stretch and
    // leaves the date at the right edge.
    if (!watchAuthor_)
        return holder;
    // The row belongs to the holder, so this one guard covers both pointers in the callback.
    const QPointer<QWidget> guard(holder);
    watchAuthor_(creatorId, holder, [guard, row](const NoteAuthor& author) {
        if (!guard)
            return;
        // Clears the previous state before drawing the new one. Deleting a layout item does not
        // delete its widget, so both are deleted; the stretch of the loading state has no widget,
        // and deleting null does nothing.
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Tested before `loading`, which is true by default: an author with just `failed` set must
        // show the error and not a spinner.
        if (author.failed) {
            auto* failed = textLabel(QStringLiteral("Error loading user"), style::secondaryText, 12, guard);
            failed->setObjectName(QStringLiteral("authorError"));
            row->addWidget(failed, 1);
        } else if (author.loading) {
            row->addWidget(new CustomLoadingIndicator(24, std::nullopt, guard));
            row->addStretch(1);
        } else {
            row->addWidget(personAvatar(20, author.picture, guard));
            auto* name = textLabel(author.name, style::panelText, 12, guard);
            name->setObjectName(QStringLiteral("authorName"));
            row->addWidget(name, 1);
        }
    });
    return holder;
}

} // namespace vantorel::common
