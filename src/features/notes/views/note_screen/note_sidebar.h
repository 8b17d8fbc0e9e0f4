#pragma once

#include "common/theme/app_icons.h"

#include <QColor>
#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QJsonObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;
class QVBoxLayout;

namespace vantorel::notes {

class NoteScreen;

// What a row of the tree shows before its title.
enum SidebarIconKind { folderIcon, noteIcon, canvasIcon, pdfIcon };
// Its glyph and colour (note_sidebar_documents.cpp).
common::icons::Glyph sidebarGlyph(int kind);
QColor sidebarIconColor(int kind);

// The sidebar of the notes screen: the five creation controls, the tree of
// folders and notes (every row a drag source, every folder and the tree's
// background a drop target) and the graph entry. It draws the screen's lists
// and rebuilds when they change; which folders are expanded is its own view
// state. The screen shows it twice: docked, and in the narrow window's drawer.
class NoteSidebar : public QWidget {
    Q_OBJECT
public:
    NoteSidebar(NoteScreen& screen, const QString& name, QWidget* parent);

    void rebuild();
    // The drawer lies over the content: it paints an opaque ground under its colour.
    void setOpaque(bool opaque) { opaque_ = opaque; }
    void setFolderExpanded(const QString& folderId, bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addFolder(QVBoxLayout* into, int folderIndex, int depth);
    void addNote(QVBoxLayout* into, int noteIndex, int depth);
    void addEmptyText(QVBoxLayout* into, int depth);

    // Canvases and PDFs (note_sidebar_documents.cpp): the rows of one folder
    // (none: the top level); false when it has none.
    bool addCanvases(QVBoxLayout* into, const std::optional<QString>& folderId, int depth);
    bool addPdfs(QVBoxLayout* into, const std::optional<QString>& folderId, int depth);

    NoteScreen& screen_;
    QWidget* tree_;
    QVBoxLayout* rows_;
    QSet<QString> expanded_;
    bool opaque_ = false;
    // What the tree was built from: a change of the screen that leaves all of
    // it equal (opening a note, the graph) builds nothing again, which with
    // thousands of rows is most of that change's time. A list the tree comes
    // to draw belongs here.
    struct Drawn {
        QList<NoteModel> notes;
        QList<FolderModel> folders;
        QList<canvas::CanvasModel> canvases;
        QList<pdfviewer::PdfDocumentRow> pdfs;
        QString loadError;
        QString userId;
        // The open canvas's and the shown PDF's rows are highlighted.
        int selectedCanvas = -1;
        std::optional<QString> shownPdf;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> drawn_;
};

// One row of the tree: icon, title, an optional "more" mark; a click runs the
// tap action, a drag carries the payload.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTap;
        std::function<void(QPoint globalPos)> onMore; // none: no "more" mark
    };
    SidebarRow(int iconKind, const QString& title, int depth, std::optional<QJsonObject> payload, Actions actions,
               QWidget* parent);
    // The open canvas's or PDF's row has a blue-grey ground.
    void setSelected(bool selected) { selected_ = selected; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap dragChip() const;

    int iconKind_;
    QString title_;
    std::optional<QJsonObject> payload_;
    Actions actions_;
    QPoint pressAt_;
    bool pressed_ = false;
    bool hovered_ = false;
    bool selected_ = false;
};

// A drop target: a folder with its expanded content, or the tree's background.
class SidebarDropArea : public QWidget {
    Q_OBJECT
public:
    using Drop = std::function<void(QJsonObject payload)>;
    SidebarDropArea(bool folder, Drop onDrop, QWidget* parent);
    void setSecondaryClick(std::function<void()> action) { onSecondary_ = std::move(action); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool accepts(const QMimeData* mime) const;

    bool folder_;
    Drop onDrop_;
    std::function<void()> onSecondary_;
};

} // namespace vantorel::notes
