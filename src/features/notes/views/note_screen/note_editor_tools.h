#pragma once

#include "features/notes/models/table_embed_data.h"
#include "features/notes/services/note_link_targets.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QPlainTextEdit;

namespace vantorel::rich_text {
class RichTextController;
class RichTextEditor;
}

namespace vantorel::notes {

class DesktopImageEmbedBuilder;
class EditorLinkEmbed;
class NoteScreen;
class NoteScreenState;
class SelectionToolbar;
class SlashCommandMenu;
class TableCellEditor;
class TableEmbedBuilder;

// Runs f on the next turn of the event loop while guard lives ("after the frame").
void afterFrame(QObject* guard, std::function<void()> f);

// The tools of the notes screen's editor: the slash menu, the selection
// toolbar, the item picker with link insertion and relations, inline tags,
// the link, image and table views with their clicks, drags and inline cell
// editing, and web links. It works on the screen's open editor and is told
// by the screen when the editor is replaced, the text changed, the
// selection settled and a save succeeded; the notes, link targets and
// relations are the screen state's.
class NoteEditorTools : public QObject {
    Q_OBJECT
public:
    NoteEditorTools(NoteScreen& screen, NoteScreenState& state);
    ~NoteEditorTools() override;

    // The screen's hooks.
    void attach(rich_text::RichTextEditor* editor, rich_text::RichTextController* controller);
    void beforeLeavingNote();
    void contentChanged();
    void selectionSettled(bool nonEmpty);
    void noteSaved();
    void notesChanged();

    // Opening a canvas (its index in the user's canvases) or a PDF row: the
    // areas that show them install these.
    std::function<void(int)> openCanvas;
    std::function<QCoro::Task<>(pdfviewer::PdfDocumentRow)> openPdf;

    const NoteLinkLists& lists() const;

    // The slash menu.
    SlashCommandMenu* slashMenu() const { return slashMenu_; }
    bool slashAtLineStart() const { return slashAtLineStart_; }
    QPointF slashMenuPosition() const { return slashMenuPosition_; }
    bool slashMenuOpensUpward() const { return slashMenuOpensUpward_; }
    void showSlashCommandMenu(bool atLineStart);
    void hideSlashCommandMenu(bool refocus = true);
    QCoro::Task<> applySlashCommand(QString command);

    // The selection toolbar.
    SelectionToolbar* selectionToolbar() const { return toolbar_; }
    QPointF selectionToolbarPosition() const { return toolbarAnchor_; }
    void calculateSelectedTextPosition();

    // Links and relations.
    // The picker for a link at the offset just after a trigger character
    // ("@" or "/"), which the link replaces; without one (replacesTrigger
    // false) the link goes in at the offset and nothing is removed.
    void showItemSelectionDropdown(qsizetype offset, bool replacesTrigger = true);
    void insertNoteLink(const QString& id, qsizetype offset, bool replacesTrigger = true);
    void insertCanvasLink(const QString& id, qsizetype offset, bool replacesTrigger = true);
    void insertPdfLink(const QString& id, qsizetype offset, bool replacesTrigger = true);
    // Bumped whenever relations were deleted: the graph view reloads.
    int graphDataGeneration() const;
    QCoro::Task<> handleNoteLinkTap(QString value);
    QCoro::Task<> handleCanvasLinkTap(QString value);
    QCoro::Task<> handlePdfLinkTap(QString fileName);

    // Web links.
    QCoro::Task<> showInsertLinkDialog(qsizetype offset);
    static std::optional<QString> normalizeUrl(const QString& text);
    void launchLink(const QString& url);

    // Images.
    QCoro::Task<> pickAndInsertImage(qsizetype offset);
    bool dropFiles(const QList<QUrl>& urls);
    bool mayReadLocalImage(const QString& path) const;
    DesktopImageEmbedBuilder* imageView() const { return images_.get(); }
    // Where an image or table embed stands in the editor's viewport.
    QRectF embedRect(qsizetype position) const;

    // Tables.
    QCoro::Task<> insertTable(qsizetype offset);
    // Writes the table back in place of the table with its id; false when
    // there is none (or it may not be written).
    bool updateTable(const TableEmbedData& data);
    TableEmbedBuilder* tableView() const { return tables_.get(); }
    bool isTableEditing() const { return isTableEditing_; }
    std::optional<QRectF> tableEditingRect() const { return tableEditingRect_; }
    QPlainTextEdit* cellEditor() const;
    void startCellEditing(QString tableId, int row, int column, bool caretAtEnd = true);
    void maybeStopTableEditing();
    // The menu of a table's handle (null when there is no such table).
    QMenu* showTableMenu(const QString& tableId, QPoint globalAt);
    // The structure operations of the table menu.
    void addRow(const QString& tableId);
    void addColumn(const QString& tableId);
    void removeLastRow(const QString& tableId);
    void removeLastColumn(const QString& tableId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TableCellEditor;

    rich_text::RichTextController* controller() const;
    void snack(const QString& message, bool red = false);
    void placeSlashMenu();
    void placeToolbar();
    // Inserts the link and records its relation from the open note to targetId.
    void insertLinkEmbed(const QString& type, const QString& value, qsizetype offset, bool replacesTrigger,
                         const QString& targetId);
    // Starts a save of the open note without waiting for it.
    void saveDetached(const char* what);
    void afterEnterOnEmptyListItem(qsizetype lineStart);
    bool handleViewportPress(QPointF at);
    void handleViewportMove(QPointF at, Qt::MouseButtons buttons);
    bool handleViewportRelease();
    std::optional<std::pair<qsizetype, QRectF>> embedUnder(QPointF viewportPoint, const QString& type) const;
    std::optional<std::pair<qsizetype, TableEmbedData>> findTable(const QString& id) const;
    void stopCellEditing(bool save);
    void moveCellEditing(int direction);
    void moveCellEditingVertically(int direction);
    void placeCellEditor();
    void placeCellEditorAt(qsizetype tablePosition);
    void setTableEditing(bool on);
    void freshenDuplicateTableIds(qsizetype from, qsizetype to);
    void restyleTags(qsizetype from, qsizetype to);
    void structureChange(const QString& tableId, const std::function<bool(QList<QStringList>&)>& change);

    NoteScreen& screen_;
    NoteScreenState& state_;
    QPointer<rich_text::RichTextEditor> editor_;
    QPointer<rich_text::RichTextController> controller_;
    std::shared_ptr<DesktopImageEmbedBuilder> images_;
    std::shared_ptr<TableEmbedBuilder> tables_;

    SlashCommandMenu* slashMenu_ = nullptr;
    bool slashAtLineStart_ = false;
    bool slashMenuOpensUpward_ = false;
    QPointF slashMenuPosition_;
    SelectionToolbar* toolbar_ = nullptr;
    QPointF toolbarAnchor_;

    // The changed range since the last tag pass.
    qsizetype dirtyFrom_ = -1;
    qsizetype dirtyTo_ = -1;
    bool styling_ = false;

    // An image drag: its position, where it started and the start size.
    std::optional<qsizetype> dragImage_;
    QPointF dragStart_;
    QSizeF dragStartSize_;

    // Inline cell editing.
    bool isTableEditing_ = false;
    std::optional<QRectF> tableEditingRect_;
    QString editTableId_;
    int editRow_ = -1;
    int editColumn_ = -1;
    QPointer<QPlainTextEdit> cellEditor_;
};

} // namespace vantorel::notes
