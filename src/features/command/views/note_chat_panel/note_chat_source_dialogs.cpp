/*
 * Builds the three dialogs that list what a chat answer drew on: PDF passages, linked notes and
 * linked canvases. Each constructor makes its frame, adds one card per item to the scrolling
 * column and closes with a stretch, which keeps a short list at the top. The lists are read during
 * construction, so later changes to them do not reach an open dialog. Handlers that run on a click
 * therefore hold their own copies of the data they need. The free functions turn JSON rows and
 * note content into the text the cards show.
 */
#include "features/command/views/note_chat_panel/note_chat_source_dialogs.h"

#include "common/theme/app_icons.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "features/command/services/canvas_scene_summary.h"
#include "features/command/services/chat_context_texts.h"
#include "features/command/views/chat/chat_dialog_frame.h"
#include "features/command/views/note_chat_panel/note_chat_panel_style.h"
#include "features/notes/models/note_reference.h"
#include "features/notes/views/widgets/note_preview_dialog.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace vantorel::command {

namespace icons = common::icons;
namespace style = note_chat_style;

namespace {

constexpr int kPreviewLength = 200;
constexpr std::chrono::milliseconds kCopiedSnackBar{2000};

// The label is made without a parent; the layout it is added to gives it one. Clearing background
// and border lets the card behind show through.
QLabel* text(const QString& content, int pixelSize, const QColor& color, bool bold = false)
{
    auto* label = new QLabel(content);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(style::css(color)));
    return label;
}

QLabel* icon(icons::Glyph glyph, int size, const QColor& color)
{
    auto* label = new QLabel;
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    icons::setLabelIcon(label, glyph, size, color);
    return label;
}

// The white frame of the three dialogs (the chat's dialog frame) over the
// scrolling column the caller fills.
QVBoxLayout* frame(common::AppDialog* dialog, QSize size, icons::Glyph glyph, const QColor& iconColor, const QString& title,
                   const QString& objectName)
{
    // Two columns are involved: the outer one belongs to the dialog frame, and the inner one,
    // which is returned, scrolls. Callers add only to the inner one.
    QVBoxLayout* column = buildChatDialogFrame(dialog, {size, style::dialogBackground, style::text, style::dialogDivider, glyph,
                                                        iconColor, title, objectName});
    QVBoxLayout* list = addScrollingList(column, objectName + QStringLiteral("Rows"), style::dialogBackground, style::cardSpacing);
    list->setContentsMargins(20, 16, 20, 20);
    return list;
}

// A light card of a list; with `onTap` the whole card is a button.
TappableCard* listCard(const QString& objectName, std::function<void()> onTap = {})
{
    // Must be read before the move below, since a moved-from function no longer tells whether a
    // handler was given.
    const bool tappable = bool(onTap);
    auto* made = new TappableCard(std::move(onTap));
    made->setObjectName(objectName);
    if (!tappable)
        made->setCursor(Qt::ArrowCursor);
    // The selector names the card itself. A bare QFrame rule would also reach the labels inside,
    // because QLabel derives from QFrame, and draw a border around each of them.
    made->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(objectName, style::css(style::cardBackground), style::css(style::cardBorder)));
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    return made;
}

// The unchecked cast holds only for cards from listCard, which installs a QVBoxLayout on each one.
QVBoxLayout* columnOf(QWidget* card) { return static_cast<QVBoxLayout*>(card->layout()); }

// The stretches above and below centre the message vertically, so callers return right after this
// instead of adding their own closing stretch.
void addEmptyText(QVBoxLayout* list, const QString& message)
{
    list->addStretch();
    QLabel* empty = text(message, 14, style::mutedText);
    empty->setObjectName(QStringLiteral("sourceDialogEmpty"));
    list->addWidget(empty, 0, Qt::AlignCenter);
    list->addStretch();
}

} // namespace

// A stored index counts only when it is a whole JSON number. Index 4 gives 5; a missing index, the
// string "4" or 2.5 at position 3 gives 3, because the fallback subtracts one before the shared
// plus one.
int pdfChunkNumber(const QJsonObject& passage, int position)
{
    const QJsonValue index = passage.value(QStringLiteral("chunk_index"));
    const bool stored = index.isDouble() && index.toDouble() == double(index.toInteger());
    return (stored ? int(index.toInteger()) : position - 1) + 1;
}

// A missing key and a JSON null differ: the first gives an empty text, the second the word "null".
// Values that are not strings are still shown, objects and arrays as compact JSON.
QString pdfChunkText(const QJsonObject& passage)
{
    const QJsonValue content = passage.value(QStringLiteral("content"));
    switch (content.type()) {
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return content.toString();
    case QJsonValue::Bool:
        return content.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Whole numbers go through the integer path so that large ones are not written with an
        // exponent: 3.0 becomes "3" and 12345678 stays "12345678", while 2.5 stays "2.5".
        return content.toDouble() == double(content.toInteger()) ? QString::number(content.toInteger()) : QString::number(content.toDouble());
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(content.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(content.toArray()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// An absent row, a name that is not a string and an empty name all end in the same fallback.
QString pdfChunkFileName(const std::optional<pdfviewer::PdfDocumentRow>& pdf)
{
    const QJsonValue name = pdf ? pdf->value(QStringLiteral("file_name")) : QJsonValue();
    return name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("PDF Document");
}

// Length is counted in UTF-16 units. A text of exactly 200 is returned whole; one of 201 becomes
// 200 units plus three dots. If the unit at index 199 opens a surrogate pair, the cut falls at 199
// and drops the pair entirely.
QString linkedNotePreview(const notes::NoteModel& note)
{
    const QString plain = chat_text::plainTextOfDelta(note.content);
    if (plain.size() <= kPreviewLength)
        return plain;
    // Never half of a character made of two UTF-16 units.
    const qsizetype cut = plain.at(kPreviewLength - 1).isHighSurrogate() ? kPreviewLength - 1 : kPreviewLength;
    return plain.left(cut) + QStringLiteral("...");
}

PdfChunksDialog::PdfChunksDialog(const QList<QJsonObject>& passages, const std::optional<pdfviewer::PdfDocumentRow>& pdf, QWidget* parent)
    : AppDialog(parent)
{
    QVBoxLayout* list = frame(this, {600, 700}, icons::material::pictureAsPdf, style::pdfChunks,
                              QStringLiteral("PDF 청크 내용 (%1개)").arg(passages.size()), QStringLiteral("pdfChunksDialog"));
    auto* note = new QFrame;
    note->setObjectName(QStringLiteral("pdfChunksNote"));
    note->setStyleSheet(QStringLiteral("QFrame#pdfChunksNote { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(style::css(style::at(style::pdfChunks, 0.1)), style::css(style::at(style::pdfChunks, 0.3))));
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(12, 10, 12, 10);
    auto* noteHead = new QHBoxLayout;
    noteHead->addWidget(icon(icons::material::info, 16, style::pdfChunks));
    noteHead->addWidget(text(QStringLiteral("청크 정보"), 13, style::text, true), 1);
    noteColumn->addLayout(noteHead);
    QLabel* explanation = text(QStringLiteral("AI는 벡터 검색을 통해 질문과 가장 관련성이 높은 PDF 청크들을 찾아 답변을 생성했습니다. "
                                              "아래는 사용된 청크들의 실제 내용입니다."),
                               12, style::text);
    explanation->setWordWrap(true);
    noteColumn->addWidget(explanation);
    list->addWidget(note);

    const QString fileName = pdfChunkFileName(pdf);
    // With no passages the loop adds nothing, and the dialog shows its explanation under a count
    // of 0.
    for (int i = 0; i < passages.size(); ++i) {
        // One string serves both the display and the copy button, so the clipboard gets the plain
        // text without the escaping and line breaks added for display.
        const QString content = pdfChunkText(passages[i]);
        TappableCard* chunk = listCard(QStringLiteral("pdfChunkCard"));
        auto* top = new QHBoxLayout;
        QLabel* badge = text(QStringLiteral("청크 %1").arg(pdfChunkNumber(passages[i], i + 1)), 11, Qt::white, true);
        badge->setObjectName(QStringLiteral("pdfChunkBadge"));
        // This replaces the whole style sheet that text() set, so the text colour has to be given
        // again here.
        badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 4px; padding: 2px 6px;").arg(style::css(style::pdfChunks)));
        top->addWidget(badge);
        top->addWidget(icon(icons::material::pictureAsPdf, 16, style::pdfChunks));
        auto* name = new common::ElidedLabel(fileName);
        name->setObjectName(QStringLiteral("pdfChunkFileName"));
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 12px;").arg(style::css(style::mutedText)));
        top->addWidget(name, 1);
        QToolButton* copy = style::iconButton(icons::material::contentCopy, style::iconGrey, QStringLiteral("내용 복사"), QStringLiteral("pdfChunkCopy"));
        // The text is captured by value, as the passage list is only a reference to the caller's
        // data and may be gone when the button is clicked.
        connect(copy, &QToolButton::clicked, this, [this, content] {
            QGuiApplication::clipboard()->setText(content);
            common::showSnackBar(this, QStringLiteral("✅ 청크 내용이 클립보드에 복사되었습니다."), kCopiedSnackBar);
        });
        top->addWidget(copy);
        columnOf(chunk)->addLayout(top);
        auto* passage = new QLabel;
        passage->setObjectName(QStringLiteral("pdfChunkText"));
        passage->setTextFormat(Qt::RichText);
        // Rich text is needed for the line height, so the passage is escaped to keep its own angle
        // brackets literal. Escaping comes before the line break replacement; the other way round
        // the inserted tags would be escaped too. "a<b", newline, "c" becomes "a&lt;b<br>c".
        passage->setText(QStringLiteral("<div style=\"line-height: 150%;\">%1</div>")
                             .arg(content.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        passage->setWordWrap(true);
        passage->setTextInteractionFlags(Qt::TextSelectableByMouse);
        passage->setStyleSheet(QStringLiteral("QLabel { color: %1; background: white; border: 1px solid %2; border-radius: 8px; padding: 10px; font-size: 13px; }")
                                   .arg(style::css(style::text), style::css(style::cardBorder)));
        columnOf(chunk)->addWidget(passage);
        list->addWidget(chunk);
    }
    list->addStretch();
}

LinkedNotesDialog::LinkedNotesDialog(state::ProviderContainer& container, const QList<notes::NoteModel>& notes, QWidget* parent)
    : AppDialog(parent)
{
    QVBoxLayout* list = frame(this, {600, 600}, icons::material::menuBook, style::linkedNotes,
                              QStringLiteral("참조된 노트 (%1개)").arg(notes.size()), QStringLiteral("linkedNotesDialog"));
    if (notes.isEmpty()) {
        addEmptyText(list, QStringLiteral("참조된 노트가 없습니다."));
        return;
    }
    for (const notes::NoteModel& note : notes) {
        const QPointer<LinkedNotesDialog> self(this);
        // The container is captured by reference and must outlive the dialog, while the note is
        // copied because the list belongs to the caller. A note without an id has nothing to open,
        // so its tap ends early.
        TappableCard* noteCard = listCard(QStringLiteral("linkedNoteCard"), [&container, self, note] {
            if (!self || !note.id)
                return;
            // The reference is built from the note at the moment of the tap and moves into the
            // coroutine with its own guarded pointer. The dialog is checked again inside, just
            // before it is used as the preview's parent.
            async::runDetached([&container, self, reference = notes::NoteReference::fromNoteModel(note)]() -> QCoro::Task<> {
                if (self)
                    co_await notes::NotePreviewDialog::show(container, reference, self);
            }, "linked note preview");
        });
        QLabel* title = text(note.title, 15, style::text, true);
        title->setObjectName(QStringLiteral("linkedNoteTitle"));
        columnOf(noteCard)->addWidget(title);
        common::ClampedLabel* preview = clampedText(linkedNotePreview(note), 3, 13, style::mutedText, false);
        preview->setObjectName(QStringLiteral("linkedNotePreview"));
        columnOf(noteCard)->addWidget(preview);
        list->addWidget(noteCard);
    }
    list->addStretch();
}

CanvasReferencesDialog::CanvasReferencesDialog(const QList<canvas::CanvasModel>& canvases, QWidget* parent) : AppDialog(parent)
{
    QVBoxLayout* list = frame(this, {600, 600}, icons::material::accountTree, style::diagrams,
                              QStringLiteral("참조된 다이어그램 (%1개)").arg(canvases.size()), QStringLiteral("canvasReferencesDialog"));
    if (canvases.isEmpty()) {
        addEmptyText(list, QStringLiteral("참조된 다이어그램이 없습니다."));
        return;
    }
    for (const canvas::CanvasModel& canvas : canvases) {
        // No tap handler is passed, so these cards only inform and keep the arrow cursor.
        TappableCard* canvasCard = listCard(QStringLiteral("canvasReferenceCard"));
        auto* top = new QHBoxLayout;
        top->addWidget(icon(icons::material::edit, 18, style::diagrams));
        auto* title = new common::ElidedLabel(canvas.title);
        title->setObjectName(QStringLiteral("canvasReferenceTitle"));
        title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-weight: bold; font-size: 15px;").arg(style::css(style::text)));
        top->addWidget(title, 1);
        columnOf(canvasCard)->addLayout(top);
        // The summary is computed once for each card while the dialog is being built, so a large
        // list of canvases adds to the time before it opens.
        QLabel* summary = text(summarizeExcalidraw(canvas), 13, style::mutedText);
        summary->setObjectName(QStringLiteral("canvasReferenceSummary"));
        summary->setWordWrap(true);
        columnOf(canvasCard)->addWidget(summary);
        list->addWidget(canvasCard);
    }
    list->addStretch();
}

} // namespace vantorel::command
