/*
 * Turns stored note content into documents and shows them in panes. contentDocument checks and
 * converts the raw list, diffDocument compares two converted lists, and mergeViewer wraps a
 * document in a configured viewer. A MergePane switches between a loading page, a message page and
 * a scrolled viewer, and the current page of its stack is what isLoading and message go by.
 * showDiff connects the two halves: it maps the states of two notes to one of those pages and
 * turns conversion errors into a message.
 */
#include "features/notes/views/merge/merge_viewer.h"

#include "common/rich_text/delta_viewer.h"
#include "common/rich_text/viewer_embed_renderers.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/delta/delta_diff.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"
#include "common/widgets/read_only_image_loader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantorel::notes::merge {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

std::vector<std::shared_ptr<rich_text::ViewerEmbedRenderer>> mergeRenderers()
{
    using namespace rich_text;
    return {
        std::make_shared<SimpleTextRenderer>(note_embeds::kTable),
        std::make_shared<ViewerImageRenderer>(common::readOnlyImageLoader()),
        std::make_shared<LinkLabelRenderer>(note_embeds::kNoteLink, colors::blue, QStringLiteral("노트 링크")),
        std::make_shared<LinkLabelRenderer>(note_embeds::kCanvasLink, colors::purple, QStringLiteral("캔버스 링크")),
        std::make_shared<LinkLabelRenderer>(note_embeds::kPdfLink, colors::red, QStringLiteral("PDF 링크")),
        std::make_shared<RuleRenderer>(),
    };
}

// Gives the text of a rejected item for the error message. QJsonDocument takes only an array or an
// object at its root, so a scalar is wrapped in an array and the brackets are cut off again: 5
// becomes "[5]" and then "5". Strings are returned without quotes.
QString printed(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace

// All items are checked before the conversion starts, and the first one that is not an object
// throws, so callers need a try block, as showDiff has.
Delta contentDocument(const QJsonArray& content)
{
    for (const QJsonValue& item : content)
        if (!item.isObject())
            throw Error(QStringLiteral("Content item is not a Map: ") + printed(item), QStringLiteral("content"));
    return Delta::fromJson(content);
}

Delta diffDocument(const NoteModel& previous, const NoteModel& fork)
{
    return DeltaDiff::compareDeltaContents(contentDocument(previous.content), contentDocument(fork.content));
}

rich_text::DeltaViewer* mergeViewer(const Delta& document, QWidget* parent)
{
    auto* viewer = new rich_text::DeltaViewer(parent);
    // The style sheet below selects by this object name, so the two have to change together.
    viewer->setObjectName(QStringLiteral("mergeViewer"));
    viewer->setFrameShape(QFrame::Box);
    viewer->setStyleSheet(QStringLiteral("QTextEdit#mergeViewer { border: 1px solid %1; }").arg(colors::grey300.name()));
    viewer->document()->setDocumentMargin(16);
    // The renderers are installed before the content, so they are already in place when the
    // document with its embeds is set.
    viewer->setRenderers(mergeRenderers());
    viewer->setContent(document);
    return viewer;
}

MergePane::MergePane(const icons::Glyph& icon, const QString& title, const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("mergePaneBar"));
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("#mergePaneBar { background: %1; }").arg(colors::grey200.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    auto* glyph = new QLabel(bar);
    icons::setLabelIcon(glyph, icon, 16, colors::grey800);
    barRow->addWidget(glyph);
    auto* caption = new QLabel(title, bar);
    caption->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(colors::grey800.name()));
    barRow->addWidget(caption, 1);
    column->addWidget(bar);

    // QStackedWidget makes the first page added the current one, so adding loading_ first means a
    // new pane starts out loading.
    stack_ = new QStackedWidget(this);
    loading_ = new QWidget(stack_);
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, loading_), 0, Qt::AlignCenter);
    message_ = new QLabel(stack_);
    message_->setObjectName(objectName + QStringLiteral("Message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // Lets the reader select and copy an error text.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll_ = new QScrollArea(stack_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    stack_->addWidget(loading_);
    stack_->addWidget(message_);
    stack_->addWidget(scroll_);
    column->addWidget(stack_, 1);
}

void MergePane::showLoading() { stack_->setCurrentWidget(loading_); }

bool MergePane::isLoading() const { return stack_->currentWidget() == loading_; }

void MergePane::showMessage(const QString& text)
{
    message_->setText(text);
    stack_->setCurrentWidget(message_);
}

// The label keeps its last text after the pane moves to another page, so the current page is
// checked before that text is returned.
QString MergePane::message() const { return stack_->currentWidget() == message_ ? message_->text() : QString(); }

void MergePane::showDocument(const Delta& document)
{
    // A new viewer for every new document; the old one goes with its scroll content.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(12, 12, 12, 12);
    viewer_ = mergeViewer(document, holder);
    layout->addWidget(viewer_);
    // The stretch takes up the spare height, as the resizable scroll area grows the holder to fill
    // the viewport.
    layout->addStretch(1);
    // setWidget takes ownership of holder, which is why it was created without a parent, and
    // deletes the widget set before it.
    scroll_->setWidget(holder);
    stack_->setCurrentWidget(scroll_);
}

// The returned layout has no parent, so the caller must add it to one; parent is used only for the
// rule. The panes share the width equally and the rule keeps its own.
QHBoxLayout* sideBySide(MergePane* left, MergePane* right, QWidget* parent)
{
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::VLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey300.name()));
    panes->addWidget(left, 1);
    panes->addWidget(rule);
    panes->addWidget(right, 1);
    return panes;
}

// The checks run in order of precedence: a fork error hides a previous-version error, and either
// shows at once even if the other note is still loading. A held value is used even during a
// reload. Both notes have the same type and diffDocument takes them in the opposite order, so the
// compiler would not notice a swap.
void showDiff(MergePane& pane, const state::AsyncValue<NoteModel>& fork, const state::AsyncValue<NoteModel>& previous)
{
    if (fork.hasError()) {
        vlog::warn("Error loading forked note: ", fork.error()->message());
        pane.showMessage(QStringLiteral("Error loading forked note: ") + fork.error()->message());
        return;
    }
    if (previous.hasError()) {
        vlog::warn("Error loading previous note: ", previous.error()->message());
        pane.showMessage(QStringLiteral("Error loading previous note: ") + previous.error()->message());
        return;
    }
    if (!fork.hasValue() || !previous.hasValue()) {
        pane.showLoading();
        return;
    }
    try {
        pane.showDocument(diffDocument(previous.value(), fork.value()));
    } catch (const std::exception& e) {
        vlog::warn("Error processing content: ", QString::fromUtf8(e.what()));
        pane.showMessage(QStringLiteral("Error processing content: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace vantorel::notes::merge
