/*
 * Shows one note read-only in a dialog, starting from a space item's file id. The constructor
 * builds the heading, a stacked body on its loading page and an empty footer, then starts a
 * coroutine that takes the note id out of the file id and fetches the note. The coroutine ends by
 * adding either the note page or the error page to the stack, and it stops quietly if the dialog
 * was deleted while it waited. The note page hands its content to a viewer whose embeds are drawn
 * by the chip and image renderers here, then lays heading and checklist looks over the finished
 * text.
 */
#include "features/command/views/widgets/note_content_dialog.h"

#include "common/rich_text/delta_viewer.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/read_only_image_loader.h"
#include "core/delta/delta.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/views/widgets/space_style.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

namespace {

const QColor& kImageBox = colors::grey800;
// Pixel sizes indexed by heading level minus one: level 1 is 24 and level 4 is 15. The range check
// in applyLineLooks must match the length of this array.
constexpr int kHeadingSizes[] = {24, 20, 16, 15};

// Replaces the alpha of a copy and does not multiply it, so a colour that is already translucent
// ends at exactly `opacity`.
QColor at(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(opacity);
    return c;
}

// size() and paint() of the chips both take their font from here. If they differed, the text would
// no longer fit the box measured for it.
QFont chipFont(const rich_text::EmbedContext& embed)
{
    QFont font = embed.font;
    font.setPixelSize(14);
    return font;
}

// The fallback covers three cases: attributes that are not an object, a missing key, and a value
// of another type. A width stored as the string "500" therefore gives the fallback, not 500.
double attributeNumber(const rich_text::EmbedContext& embed, const char* key, double fallback)
{
    const OrderedJson* value = embed.attributes.isObject() ? embed.attributes.find(QString::fromLatin1(key)) : nullptr;
    return value && value->isNumber() ? value->toDouble() : fallback;
}

// Heading sizes, and ticked checklist lines grey and struck through, laid over the loaded document.
void applyLineLooks(QTextDocument* document, const Delta& content)
{
    // Number of the document block that the next newline closes. The text "a\nb\n" closes blocks 0
    // and 1. This holds as long as the viewer makes one block per newline, in order. Embeds close
    // no line, so they do not move it.
    int block = 0;
    for (const DeltaOp& op : content.ops()) {
        if (!op.isInsert())
            continue;
        if (op.isEmbed())
            continue;
        // The look of a line comes from the op that holds its newline, not from the op with its
        // words. With "Title" in one op and "\n" with header 1 in the next, the second op makes
        // the whole line a heading.
        for (QChar c : op.text) {
            if (c != QLatin1Char('\n'))
                continue;
            // The counter must advance before any of the checks below can skip the line. Otherwise
            // one plain line would shift the looks of all later lines up by one.
            const QTextBlock line = document->findBlockByNumber(block++);
            if (!line.isValid() || !op.attributes.isObject())
                continue;
            QTextCharFormat look;
            bool changed = false;
            if (const OrderedJson* list = op.attributes.find(u"list"); list && list->toString() == QLatin1String("checked")) {
                look.setForeground(colors::grey);
                look.setFontStrikeOut(true);
                changed = true;
            }
            // The level is cut to a whole number, so 2.9 counts as 2. Levels outside 1 to 4 keep
            // the size the viewer gave them.
            if (const OrderedJson* header = op.attributes.find(u"header"); header && header->isNumber()) {
                const int level = int(header->toDouble());
                if (level >= 1 && level <= 4) {
                    look.setFontPointSize(0);
                    QFont font = document->defaultFont();
                    font.setPixelSize(kHeadingSizes[level - 1]);
                    font.setBold(true);
                    // Copies just the properties explicitly set on the font, so the later merge
                    // leaves the others of the existing text as they are.
                    look.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
                    changed = true;
                }
            }
            if (!changed)
                continue;
            // Selects the text of the block without its separator. Merging, as opposed to setting,
            // keeps inline formats such as links or italics that the viewer already applied.
            QTextCursor cursor(line);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(look);
        }
    }
}

} // namespace

// Searches for the pattern without anchors, so text after the digits is ignored as well. The
// capture drops the prefix and the number: "note_", a 36-character id and "_17" give just the id.
// Uppercase hex digits do not match, and the positions of the hyphens are not checked.
std::optional<QString> noteIdFromFileId(const QString& fileId)
{
    static const QRegularExpression pattern(QStringLiteral("note_([a-f0-9-]{36})_\\d+"));
    const QRegularExpressionMatch match = pattern.match(fileId);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

ReadOnlyLinkChipRenderer::ReadOnlyLinkChipRenderer(QString type, QColor color, bool pdfIcon)
    : type_(std::move(type)), color_(std::move(color)), pdfIcon_(pdfIcon)
{
}

// Shared by size(), paint() and plainText(), so the text measured is the text drawn. A value that
// is not a string is turned into its JSON text.
QString ReadOnlyLinkChipRenderer::dataText(const rich_text::EmbedContext& embed)
{
    return embed.value.isString() ? embed.value.toString() : QString::fromUtf8(embed.value.toJsonText());
}

// Must mirror the insets in paint(): 16 is the 8 px padding on both sides, 8 the 4 px above and
// below, and 2 the 1 px margin around the box. Text 100 px wide with the PDF icon gives 100 + 20 +
// 16 + 2 = 138.
QSizeF ReadOnlyLinkChipRenderer::size(const rich_text::EmbedContext& embed) const
{
    const QFontMetricsF metrics(chipFont(embed));
    const qreal icon = pdfIcon_ ? 16 + 4 : 0;
    return {metrics.horizontalAdvance(dataText(embed)) + icon + 16 + 2, metrics.height() + 8 + 2};
}

void ReadOnlyLinkChipRenderer::paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the outline inside the rectangle the viewer reserved for the chip.
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(at(color_, 0.5), 1));
    painter.setBrush(at(color_, 0.2));
    painter.drawRoundedRect(box, 4, 4);
    QRectF text = box.adjusted(8, 4, -8, -4);
    if (pdfIcon_) {
        // The pixmap is made for the painter's device pixel ratio so that it stays sharp on scaled
        // screens. Moving it up by 8 centres the 16 px icon, and the 20 px shift of the text is
        // the icon plus its 4 px gap, as counted in size().
        const QPixmap pdf = icons::pixmap(icons::material::pictureAsPdf, 16, color_, painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(text.left(), text.center().y() - 8), pdf);
        text.setLeft(text.left() + 20);
    }
    painter.setFont(chipFont(embed));
    painter.setPen(color_);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, dataText(embed));
    painter.restore();
}

// Width and height fall back separately: a node with width 600 and no height becomes 600 × 200.
QSizeF ReadOnlyImageEmbedBuilder::boxSize(const rich_text::EmbedContext& embed)
{
    return {attributeNumber(embed, "width", 300), attributeNumber(embed, "height", 200)};
}

void ReadOnlyImageEmbedBuilder::paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const
{
    const QString source = embed.value.toString();
    // The state is asked for on each paint and not stored here, so the same embed goes from
    // spinner to picture at a later repaint.
    const rich_text::ViewerImageLoader::State state = loader_->state(source);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state == rich_text::ViewerImageLoader::State::Loaded) {
        const QImage image = loader_->image(source);
        // Small pictures are enlarged too. In a 300 × 200 box a 400 × 400 image becomes 200 × 200,
        // placed 50 px from the left edge; a 30 × 20 image fills the box.
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.topLeft() + QPointF((rect.width() - fitted.width()) / 2, (rect.height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image);
    } else if (state == rich_text::ViewerImageLoader::State::Loading) {
        painter.fillRect(rect, kImageBox);
        painter.setPen(QPen(colors::blue, 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(rect.center() - QPointF(12, 12), QSizeF(24, 24));
        // Qt counts arc angles in sixteenths of a degree. The arc starts at twelve o'clock and
        // runs 270 degrees clockwise, because the span is negative.
        painter.drawArc(ring, 90 * 16, -270 * 16);
    } else {
        // A failed download, and every source that is not a web address, shows the broken box.
        QPainterPath box;
        box.addRoundedRect(rect, 8, 8);
        painter.fillPath(box, kImageBox);
        const QPixmap broken = icons::pixmap(icons::material::brokenImage, 48, style::whiteAt(0.54), painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(rect.center().x() - 24, rect.center().y() - 24), broken);
    }
    painter.restore();
}

NoteContentDialog::NoteContentDialog(state::ProviderContainer& container, QWidget* parent, QString fileId, QString title)
    : AppDialog(parent), container_(container), fileId_(std::move(fileId)), title_(std::move(title))
{
    setObjectName(QStringLiteral("noteContentDialog"));
    style::darkDialog(this, 12);
    setPadding(24);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(style::iconLabel(icons::material::description, 24, colors::blue), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = new common::ElidedLabel(title_);
    name->setObjectName(QStringLiteral("noteContentTitle"));
    QFont font = name->font();
    font.setPixelSize(18);
    font.setBold(true);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    titles->addWidget(name);
    QLabel* badge = style::label(QStringLiteral("Note"), colors::blue, 11, true);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 6px;")
                             .arg(style::css(colors::blue), style::css(at(colors::blue, 0.2))));
    titles->addWidget(badge, 0, Qt::AlignLeft);
    head->addLayout(titles, 1);
    QToolButton* close = style::iconButton(icons::material::close, Qt::white, QString(), QStringLiteral("noteContentClose"), 22);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    // The first page added to a stacked widget becomes the current one, so the loading page shows
    // until a result page is selected.
    body_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new common::CustomLoadingIndicator(32, Qt::white), 0, Qt::AlignCenter);
    loadingColumn->addWidget(style::label(QStringLiteral("노트 내용을 불러오는 중..."), style::whiteAt(0.7), 14), 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    body_->addWidget(loading);
    column->addWidget(body_, 1);
    // Stays empty while loading and after an error; showNote() fills it.
    footer_ = new QVBoxLayout;
    column->addLayout(footer_);
    setBody(body);

    // A window of 1000 × 800 gives a card of 700 × 640. Without a valid window size the card keeps
    // its own size.
    const QSize window = windowSize();
    if (window.isValid())
        resizeCard(QSize(int(window.width() * 0.7), int(window.height() * 0.8)));
    // Must come last, because the coroutine starts running at once and uses body_ and footer_. A
    // file id without a note id fails before the first wait, so loaded() is then emitted inside
    // this constructor. Callers should check isLoading() before they wait for that signal.
    loadNoteContent();
}

QCoro::Task<> NoteContentDialog::loadNoteContent()
{
    // The dialog can be deleted while the repository is answering. After the wait, members may be
    // touched only once this pointer has been checked.
    const QPointer<NoteContentDialog> self(this);
    const QString fileId = fileId_;
    std::exception_ptr failure;
    bool noId = false;
    try {
        const std::optional<QString> noteId = noteIdFromFileId(fileId);
        if (!noteId) {
            noId = true;
            throw Error(QStringLiteral("파일 ID에서 노트 ID를 추출할 수 없습니다: ") + fileId);
        }
        vlog::info("📝 노트 내용 로드 시작: ", *noteId);
        const std::shared_ptr<notes::NoteRepository> repository = container_.read(notes::noteRepository);
        // The content is parsed before any member is written, so a note whose content throws
        // leaves note_ empty and goes to the error page.
        notes::NoteModel note = co_await repository->getNote(*noteId);
        (void)Delta::fromJson(note.content); // a document that cannot be built fails here
        if (!self)
            co_return;
        note_ = std::move(note);
        loading_ = false;
        vlog::info("✅ 노트 내용 로드 완료: ", note_->title);
        showNote();
        emit loaded();
        co_return;
    } catch (...) {
        // Only stores the exception. The message, the check that the dialog still exists and the
        // error page follow after the block, for failures of the id, the request and the parsing
        // alike.
        failure = std::current_exception();
    }
    const QString message = messageOf(failure);
    vlog::error("❌ 노트 로드 오류: ", message);
    if (!self)
        co_return;
    // The prefix is added just for an id that could not be extracted; other messages are shown as
    // messageOf() returns them.
    error_ = noId ? QStringLiteral("Exception: ") + message : message;
    loading_ = false;
    showError();
    emit loaded();
}

// Needs error_ to be set, since it is dereferenced. The loading page stays in the stack, hidden
// behind the new page.
void NoteContentDialog::showError()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(style::iconLabel(icons::material::errorOutline, 48, colors::red), 0, Qt::AlignCenter);
    column->addWidget(style::label(QStringLiteral("오류가 발생했습니다"), Qt::white, 16, true), 0, Qt::AlignCenter);
    QLabel* text = style::label(*error_, colors::red, 13);
    text->setObjectName(QStringLiteral("noteContentError"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    body_->addWidget(page);
    body_->setCurrentWidget(page);
}

// Needs note_ to be set. Parsing the content again is expected to succeed, because
// loadNoteContent() has already parsed the same text once.
void NoteContentDialog::showNote()
{
    const Delta content = Delta::fromJson(note_->content);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("noteContentPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#noteContentPanel { background: %1; border-radius: 8px; }").arg(style::css(style::surface)));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new rich_text::DeltaViewer(panel, rich_text::ViewerStyle{.fontSize = 14, .lineHeight = 1.6, .text = Qt::white,
                                                                             .background = style::surface});
    viewer->setObjectName(QStringLiteral("noteContentViewer"));
    // The panel is the viewer's frame: none of the dialog's field look.
    viewer->setStyleSheet(QStringLiteral("QTextEdit#noteContentViewer { background: transparent; border: none; padding: 0; }"));
    viewer->setRenderers({std::make_shared<ReadOnlyImageEmbedBuilder>(common::readOnlyImageLoader()),
                          std::make_shared<ReadOnlyLinkChipRenderer>(QStringLiteral("noteLink"), colors::blue),
                          std::make_shared<ReadOnlyLinkChipRenderer>(QStringLiteral("canvasLink"), colors::purple),
                          std::make_shared<ReadOnlyLinkChipRenderer>(QStringLiteral("pdfLink"), colors::red, true)});
    // The content must be set after the renderers that draw its embeds and before
    // applyLineLooks(), which formats the blocks that this call creates.
    viewer->setContent(content);
    applyLineLooks(viewer->document(), content);
    // The viewer is as tall as the note; the panel scrolls it.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addWidget(viewer);
    // Takes up the spare height, so a short note stays at the top of the panel.
    holderColumn->addStretch();
    scroll->setWidget(holder);
    panelColumn->addWidget(scroll);
    body_->addWidget(panel);
    body_->setCurrentWidget(panel);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(style::css(style::line)));
    footer_->addWidget(divider);
    auto* row = new QHBoxLayout;
    const QColor grey = style::whiteAt(0.54);
    row->addWidget(style::iconLabel(note_->isShared ? icons::material::publicIcon : icons::material::lock, 14, grey));
    QLabel* shared = style::label(note_->isShared ? QStringLiteral("공개") : QStringLiteral("비공개"), grey, 12);
    shared->setObjectName(QStringLiteral("noteContentShared"));
    row->addWidget(shared);
    row->addSpacing(12);
    row->addWidget(style::iconLabel(icons::material::schedule, 14, grey));
    // Local times are kept as they are, and those of any other kind are converted to UTC. A time
    // of 09:30 with a +09:00 offset is passed on as 00:30.
    const QDateTime created = note_->createdAt.timeSpec() == Qt::LocalTime ? note_->createdAt : note_->createdAt.toUTC();
    QLabel* time = style::label(style::minuteText(created), grey, 12);
    time->setObjectName(QStringLiteral("noteContentTime"));
    row->addWidget(time);
    row->addStretch();
    // With no likes, neither the icon nor the label is created.
    if (note_->likesCount > 0) {
        row->addWidget(style::iconLabel(icons::material::favorite, 14, colors::red));
        QLabel* likes = style::label(QString::number(note_->likesCount), grey, 12);
        likes->setObjectName(QStringLiteral("noteContentLikes"));
        row->addWidget(likes);
    }
    footer_->addLayout(row);
}

} // namespace vantorel::command
