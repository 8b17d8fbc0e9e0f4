/*
 * Builds and opens the comments dialog of one note: a header with title and close button above a
 * comment section that fills the rest. The card's size is taken from the window once, when the
 * dialog is made.
 */
#include "features/notes/views/note_screen/note_comment_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "features/notes/models/note_model.h"
#include "features/notes/views/comments/note_comment_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr double widthShare = 0.6;
constexpr double heightShare = 0.7;
constexpr int cornerRadius = 20;

} // namespace

// Opens the dialog before returning it, so the caller receives one already set up and can connect
// to it or close it.
common::AppDialog* showNoteCommentDialog(QWidget* parent, state::ProviderContainer& container, const NoteModel& note,
                                         const QString& currentUserId)
{
    auto* dialog = new common::AppDialog(parent);
    dialog->setObjectName(QStringLiteral("noteCommentDialog"));
    dialog->setCornerRadius(cornerRadius);
    dialog->setCardColor(colors::grey200);
    // No padding on the card, because the header brings its own 20 px margins and the section is
    // to reach the edges.
    dialog->setPadding(0);

    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(body);
    header->setObjectName(QStringLiteral("noteCommentHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(10);
    auto* icon = new QLabel(header);
    icons::setLabelIcon(icon, icons::material::comment, 22, colors::grey800);
    auto* title = new QLabel(QStringLiteral("Comments"), header);
    title->setObjectName(QStringLiteral("noteCommentTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold; color: %1;").arg(colors::grey900.name()));
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("noteCommentClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(icons::icon(icons::material::close, colors::grey800));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, dialog, &common::AppDialog::reject);
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(close);
    column->addWidget(header);
    // The note's id is optional, and a note without one passes an empty string. Stretch 1 below
    // gives the section all height left under the header.
    auto* section = new NoteCommentSection(container, note.creatorId, note.id.value_or(QString()), currentUserId, body);
    column->addWidget(section, 1);
    dialog->setBody(body);

    const QSize window = dialog->windowSize();
    // A 1000 by 800 window gives a 600 by 560 card; fractions are cut off.
    const QSize card(int(window.width() * widthShare), int(window.height() * heightShare));
    // Equal minimum and maximum pin the card to this size, so longer or shorter comment content
    // cannot resize it.
    dialog->setCardMinimumSize(card);
    dialog->setCardMaximumSize(card);
    dialog->resizeCard(card);
    dialog->open();
    return dialog;
}

} // namespace vantorel::notes
