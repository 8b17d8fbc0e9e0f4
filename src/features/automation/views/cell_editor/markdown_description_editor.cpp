/*
 * Builds a tabbed Markdown field: a tab bar switches a stack between a plain text editor and a
 * rendered preview, and a row of buttons inserts snippets into the editor. The editor is the
 * source of the text; text() reads it, the preview is filled from it when its tab is chosen, and
 * onChanged_ receives it after edits and cursor moves. Tab clicks and direct calls both end in
 * selectTab, button clicks in insertMarkdownSyntax. The constructor sets the starting text before
 * it connects the signals, so that text is not reported.
 */
#include "features/automation/views/cell_editor/markdown_description_editor.h"

#include "common/theme/app_icons.h"
#include "features/automation/views/automation_style.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
namespace g = style::glyphs;

// Built at the first call and kept for the rest of the run, so callers may hold on to the
// reference.
const QString& MarkdownDescriptionEditor::exampleText()
{
    static const QString text = QStringLiteral(
        "# 💡 Description Example\n\n## What does this script do?\nDescribe the main purpose of your script here.\n\n"
        "## Usage\n- Step 1: ...\n- Step 2: ...\n\n## Requirements\n- Python packages: `pandas`, `numpy`\n"
        "- Files: Specify any required input files\n\n## Examples\n```python\n# Example code snippet\n"
        "import pandas as pd\nimport numpy as np\n\ndef main():\n    print(\"Hello, World!\")\n    \n"
        "if __name__ == \"__main__\":\n    main()\n```\n\n## Notes\nAny additional notes or warnings.\n\n"
        "## Version History\n- v1.0: Initial version\n");
    return text;
}

// onChanged is called later without a test for an empty function, so it must hold a callable.
MarkdownDescriptionEditor::MarkdownDescriptionEditor(std::function<void(const QString&)> onChanged,
                                                     std::optional<QString> initialText, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), tabs_(new QTabBar(this)), toolbar_(new QWidget(this)),
      pages_(new QStackedWidget(this)), field_(new QPlainTextEdit(this)), preview_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("markdownDescriptionEditor"));
    setFixedHeight(450);
    setStyleSheet(QStringLiteral("QWidget#markdownDescriptionEditor { border: 1px solid %1; border-radius: 8px; }")
                      .arg(style::css(style::grey600)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_->setObjectName(QStringLiteral("descriptionTabs"));
    tabs_->addTab(icons::icon(icons::material::edit, Qt::white), QStringLiteral("Edit"));
    tabs_->addTab(icons::icon(icons::material::visibility, Qt::white), QStringLiteral("Preview"));
    tabs_->setExpanding(true);
    tabs_->setStyleSheet(QStringLiteral("QTabBar { background: %1; } QTabBar::tab { height: 50px; color: white; }"
                                        "QTabBar::tab:selected { border-bottom: 2px solid %2; }")
                             .arg(style::css(style::grey800), style::css(style::blue)));
    column->addWidget(tabs_);

    struct Snippet {
        QString tooltip;
        common::icons::Glyph glyph;
        QString syntax;
        std::optional<QString> placeholder;
    };
    // A {} marks where the placeholder goes. Table and Divider have neither mark nor placeholder
    // and go in as written. Snippets for headings, lists and quotes begin with a newline, because
    // Markdown recognises these only at the start of a line.
    const QString fence = QStringLiteral("```");
    const QList<Snippet> snippets{
        {QStringLiteral("Heading"), g::textFields, QStringLiteral("\n# {}"), QStringLiteral("heading")},
        {QStringLiteral("Bold"), g::formatBold, QStringLiteral("**{}**"), QStringLiteral("bold text")},
        {QStringLiteral("Italic"), g::formatItalic, QStringLiteral("*{}*"), QStringLiteral("italic text")},
        {QStringLiteral("Inline Code"), icons::material::code, QStringLiteral("`{}`"), QStringLiteral("code")},
        {QStringLiteral("Bullet List"), g::bulletList, QStringLiteral("\n- {}"), QStringLiteral("list item")},
        {QStringLiteral("Numbered List"), g::numberedList, QStringLiteral("\n1. {}"), QStringLiteral("list item")},
        {QStringLiteral("Link"), icons::material::link, QStringLiteral("[{}](url)"), QStringLiteral("link text")},
        {QStringLiteral("Code Block"), g::dataObject, QStringLiteral("\n") + fence + QStringLiteral("python\n{}\n") + fence,
         QStringLiteral("code here")},
        {QStringLiteral("Quote"), g::formatQuote, QStringLiteral("\n> {}"), QStringLiteral("quote text")},
        {QStringLiteral("Table"), g::tableChart,
         QStringLiteral("\n| Header 1 | Header 2 |\n|----------|----------|\n| Cell 1   | Cell 2   |\n"), std::nullopt},
        {QStringLiteral("Divider"), g::dragHandle, QStringLiteral("\n--- "), std::nullopt},
    };
    toolbar_->setObjectName(QStringLiteral("markdownToolbar"));
    toolbar_->setStyleSheet(QStringLiteral("QWidget#markdownToolbar { background: %1; border-top: 1px solid %2; }")
                                .arg(style::css(style::grey900), style::css(style::grey700)));
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(4);
    // One stretch before the buttons and one after them keep the row centred.
    bar->addStretch();
    for (const Snippet& snippet : snippets) {
        auto* button = new QToolButton(toolbar_);
        // remove changes a string in place, so it works on a copy of the const tooltip: Bullet
        // List gives markdownBulletList.
        button->setObjectName(QStringLiteral("markdown") + QString(snippet.tooltip).remove(QLatin1Char(' ')));
        button->setToolTip(snippet.tooltip);
        button->setIcon(icons::icon(snippet.glyph, Qt::white));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        // The lambda copies the snippet, because the list it comes from ends with the constructor.
        connect(button, &QToolButton::clicked, this,
                [this, snippet] { insertMarkdownSyntax(snippet.syntax, snippet.placeholder); });
        bar->addWidget(button);
    }
    bar->addStretch();
    column->addWidget(toolbar_);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    field_->setObjectName(QStringLiteral("descriptionField"));
    field_->setFont(mono);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setPlaceholderText(QStringLiteral("Write your description in Markdown..."));
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: white; }").arg(style::css(style::grey900)));
    // Only nullopt brings the example; an initial text that is present but empty gives an empty
    // field.
    field_->setPlainText(initialText.value_or(exampleText()));
    preview_->setObjectName(QStringLiteral("descriptionPreview"));
    // Keeps a click on a link from loading its target in place of the rendered text.
    preview_->setOpenLinks(false);
    preview_->setStyleSheet(QStringLiteral("QTextBrowser { background: %1; color: white; border: none; }")
                                .arg(style::css(style::grey900)));
    pages_->addWidget(field_);
    pages_->addWidget(preview_);
    column->addWidget(pages_, 1);

    connect(field_, &QPlainTextEdit::textChanged, this, [this] { onChanged_(text()); });
    // A cursor move without an edit reports too, so the receiver can get the same text several
    // times in a row.
    connect(field_, &QPlainTextEdit::cursorPositionChanged, this, [this] { onChanged_(text()); });
    // Connected after the tabs were added, as the first tab becomes current at once and that
    // already emits currentChanged.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
}

QString MarkdownDescriptionEditor::text() const { return field_->toPlainText(); }

void MarkdownDescriptionEditor::selectTab(int index)
{
    // When called from code, the bar may still show the other tab. Setting it emits
    // currentChanged, which calls this method again with the same index; the test then finds the
    // bar in step and ends the recursion.
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    toolbar_->setVisible(index == 0);
    pages_->setCurrentIndex(index);
    // The preview does not follow edits while it is hidden, so each switch to it renders the
    // current text anew. Only a wholly empty text shows the hint.
    if (index == 1) {
        const QString body = text();
        preview_->setMarkdown(body.isEmpty() ? QStringLiteral("> Start writing to see preview...") : body);
    }
}

void MarkdownDescriptionEditor::insertMarkdownSyntax(const QString& syntax, const std::optional<QString>& placeholder)
{
    const QString inserted = placeholder ? QString(syntax).replace(QStringLiteral("{}"), *placeholder) : syntax;
    // The cursor's positions count UTF-16 code units, as QString does.
    QTextCursor cursor = field_->textCursor();
    const int start = cursor.selectionStart();
    // Drops the selection first; with it in place, insertText would replace the selected text.
    cursor.setPosition(start);
    cursor.insertText(inserted);
    // Bold at position 5 inserts **bold text**, 13 units, and puts the cursor at 18. The cursor is
    // a copy, so setTextCursor is needed to move the visible one.
    cursor.setPosition(start + int(inserted.size()));
    field_->setTextCursor(cursor);
}

} // namespace vantorel::automation
