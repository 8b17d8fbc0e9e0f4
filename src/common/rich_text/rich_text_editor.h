#pragma once

#include "common/rich_text/embed_views.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/space_shortcuts.h"

#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextBlock;

namespace vantorel::rich_text {

class RichTextStyleRule;

// The rich-text editor view over a RichTextController. Every change of the
// text goes through the controller (typing, input-method commits, Enter,
// deletion, paste, drops, check boxes, shortcuts), so the Delta, the undo
// steps and the change callback always agree; the QTextEdit itself only
// moves the caret, selects and draws. The input method's preedit is drawn
// but never enters the document.
class RichTextEditor : public QTextEdit {
    Q_OBJECT

public:
    // The clipboard form of a slice of a Delta (its JSON text); other
    // applications get plain text.
    static inline const QString deltaMimeType = QStringLiteral("application/x-vantorel-delta");

    explicit RichTextEditor(RichTextController* controller, QWidget* parent = nullptr);
    ~RichTextEditor() override;

    RichTextController* controller() const { return controller_; }

    void setEmbedViews(std::vector<std::shared_ptr<EmbedView>> views);
    void setSpaceShortcuts(std::vector<SpaceShortcut> shortcuts) { shortcuts_ = std::move(shortcuts); }
    // Off: no caret and no selection in the text (while something else is edited inline).
    void setCaretAndSelectionEnabled(bool enabled);
    bool caretAndSelectionEnabled() const { return caretAndSelection_; }
    // Called with the "link" value of a clicked link run.
    void setLinkTapHandler(std::function<void(const QString& link)> handler) { onLinkTap_ = std::move(handler); }

    // Called with the addresses of dropped or pasted files (QMimeData::urls());
    // true when it took them, so that nothing else is inserted.
    void setUrlDropHandler(std::function<bool(const QList<QUrl>&)> handler) { onUrls_ = std::move(handler); }

    bool isComposing() const { return composing_; }
    QRect caretRect() const { return cursorRect(); }
    // The Delta position under a point of the viewport, or -1 outside the text.
    qsizetype positionAt(const QPoint& viewportPoint) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void applyMargins();
    bool hasLaidOutEmbed() const;
    void stepAsideForLoad();
    void returnAfterLoad();
    void syncCursorFromController();
    void syncControllerFromCursor();
    void typeText(const QString& text);
    void deleteRange(qsizetype from, qsizetype to);
    void handleEnter();
    // The block attribute ("blockquote", "code-block") that Enter on `block` ends.
    std::optional<QString> endingBlock(const QTextBlock& block, const TextSelection& selection) const;
    static std::optional<QString> formatKeyAttribute(const QKeyEvent* event);
    void handleTab(bool outdent);
    bool handleDeletion(QKeyEvent* event);
    void cutSelection();
    void pasteAt(qsizetype from, qsizetype to, const QMimeData* source);
    bool toggleCheckboxAt(const QPoint& viewportPoint);
    bool clickEmbedAt(const QPoint& viewportPoint);
    QRectF checkboxRect(const QTextBlock& block) const;
    void paintLineDecorations(class QPainter& painter);
    // Where a block lies in the document, laid out if it is not yet.
    QRectF laidOutRect(const QTextBlock& block) const;
    // The first block whose bottom is below `y` (document coordinates).
    QTextBlock firstBlockBelow(qreal y) const;

    RichTextController* controller_;
    RichTextStyleRule* styleRule_;
    EmbedObjectHandler* embeds_;
    std::vector<SpaceShortcut> shortcuts_;
    std::function<void(const QString&)> onLinkTap_;
    std::function<bool(const QList<QUrl>&)> onUrls_;
    bool caretAndSelection_ = true;
    bool composing_ = false;
    bool syncing_ = false;
    QTextDocument* loadPage_ = nullptr; // shown while the controller loads content
};

} // namespace vantorel::rich_text
