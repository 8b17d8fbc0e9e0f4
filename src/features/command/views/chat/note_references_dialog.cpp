#include "features/command/views/chat/note_references_dialog.h"

#include "common/theme/app_theme.h"
#include "common/widgets/clamped_label.h"
#include "core/async/detached.h"
#include "features/command/views/chat/chat_dialog_frame.h"
#include "features/notes/views/widgets/note_preview_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

NoteReferencesDialog::NoteReferencesDialog(state::ProviderContainer& container, notes::ChatResponseWithNotes response,
                                           QWidget* parent)
    : AppDialog(parent), container_(container)
{
    const QString title = QStringLiteral("Referenced Notes (%1)").arg(response.notes.size());
    QVBoxLayout* column = buildChatDialogFrame(this, {QSize(500, 600), Qt::white, colors::grey900, colors::grey300,
                                                      icons::material::description, colors::blue, title,
                                                      QStringLiteral("noteReferencesDialog")});
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("noteReferencesList"));
    list->setStyleSheet(QStringLiteral("QWidget#noteReferencesList { background: white; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 16, 20, 16);
    rows->setSpacing(12);
    for (const notes::NoteReference& note : response.notes)
        rows->addWidget(noteCard(note));
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QWidget* NoteReferencesDialog::noteCard(const notes::NoteReference& note)
{
    auto* card = new TappableCard([this, note] {
        // The preview opens over this dialog, which stays open.
        async::runDetached([&container = container_, note, self = QPointer<NoteReferencesDialog>(this)]() -> QCoro::Task<> {
            if (self)
                co_await notes::NotePreviewDialog::show(container, note, self.data());
        }, "note preview");
    });
    card->setObjectName(QStringLiteral("noteReferenceCard"));
    card->setStyleSheet(QStringLiteral("QFrame#noteReferenceCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(colors::grey50.name(), colors::grey300.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icons::setLabelIcon(icon, icons::material::description, 18, colors::blue);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* title = new common::ClampedLabel(note.title, 2);
    title->setObjectName(QStringLiteral("noteReferenceTitle"));
    QFont font = title->font();
    font.setPixelSize(14);
    font.setBold(true);
    title->setFont(font);
    QPalette look = title->palette();
    look.setColor(QPalette::WindowText, colors::blue);
    title->setPalette(look);
    text->addWidget(title);
    auto* likes = new QHBoxLayout;
    likes->setSpacing(4);
    auto* heart = new QLabel;
    icons::setLabelIcon(heart, icons::material::favorite, 14, colors::red);
    likes->addWidget(heart);
    auto* count = new QLabel(QStringLiteral("%1 likes").arg(note.likesCount));
    count->setObjectName(QStringLiteral("noteReferenceLikes"));
    count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;").arg(colors::grey700.name()));
    likes->addWidget(count);
    likes->addStretch();
    text->addLayout(likes);
    row->addLayout(text, 1);
    return card;
}

QCoro::Task<> NoteReferencesDialog::show(state::ProviderContainer& container, notes::ChatResponseWithNotes response, QWidget* parent)
{
    auto* dialog = new NoteReferencesDialog(container, std::move(response), parent);
    co_await common::dialogAnswer(dialog);
}

} // namespace vantorel::command
