// The sidebar's rows of canvases and PDF documents: the open one marked, a
// tap opens it (a PDF only once processed), the "more" mark opens its menu,
// and each row drags to a folder or the top level.

#include "features/notes/views/note_screen/note_sidebar.h"

#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_screen_style.h"

#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

// Because kind is an int and not the enum, the compiler cannot report a missing case: noteIcon has
// none of its own, and it and any kind added later without one get the description glyph.
icons::Glyph sidebarGlyph(int kind)
{
    switch (kind) {
    case folderIcon:
        return icons::material::folder;
    case canvasIcon:
        return icons::fa::paintbrush;
    case pdfIcon:
        return icons::material::pictureAsPdf;
    default:
        return icons::material::description;
    }
}

// Keep the cases in step with sidebarGlyph: a kind handled in only one of the two shows its own
// glyph in the default colour, or the reverse.
QColor sidebarIconColor(int kind)
{
    switch (kind) {
    case folderIcon:
        return common::palette::notesFolderIcon;
    case canvasIcon:
        return Qt::white;
    case pdfIcon:
        return style::danger;
    default:
        return common::themecolors::blue200;
    }
}

// Each call scans the whole canvas list and keeps the matches. The optionals are compared as they
// are, so no folder matches only a canvas without one; a canvas whose folder id is an empty string
// does not count as top level.
bool NoteSidebar::addCanvases(QVBoxLayout* into, const std::optional<QString>& folderId, int depth)
{
    const QList<canvas::CanvasModel>& canvases = screen_.state().canvases();
    bool any = false;
    // The index is the position in the screen's whole list, not within the folder: if canvases 0
    // and 2 lie in this folder, its rows carry 0 and 2. Tap, menu and drag payload all use it, so
    // rows must be rebuilt when the list changes.
    for (int i = 0; i < canvases.size(); ++i) {
        const canvas::CanvasModel& c = canvases[i];
        if (c.folderId != folderId)
            continue;
        any = true;
        QJsonObject payload{{"type", "canvas"}, {"index", i}, {"id", c.id ? QJsonValue(*c.id) : QJsonValue()}};
        payload.insert(QStringLiteral("folderId"), c.folderId ? QJsonValue(*c.folderId) : QJsonValue());
        SidebarRow::Actions actions;
        actions.onTap = [this, i] {
            // The QPointer becomes null if the screen is destroyed before the task body runs, and
            // then nothing is opened.
            async::runDetached([s = QPointer<NoteScreen>(&screen_), i]() -> QCoro::Task<> {
                if (s)
                    co_await s->state().selectCanvas(i);
            }, "open canvas");
        };
        actions.onMore = [this, i](QPoint global) {
            // Global to screen coordinates, then 160 left and 10 up: a click at (300, 200) on the
            // screen widget gives (140, 190).
            screen_.showCanvasContextMenu(i, screen_.mapFromGlobal(global) - QPoint(160, 10));
        };
        auto* row = new SidebarRow(canvasIcon, c.title, depth, payload, std::move(actions), tree_);
        row->setObjectName(QStringLiteral("canvasRow_") + c.title);
        // Read once while building, so a new selection shows only after a rebuild. An index of -1
        // marks no row.
        row->setSelected(i == screen_.state().selectedCanvasIndex());
        into->addWidget(row);
    }
    return any;
}

// Works like addCanvases, but tap, menu and selection go by the document's row or id instead of a
// list index, so they do not depend on the order of the list.
bool NoteSidebar::addPdfs(QVBoxLayout* into, const std::optional<QString>& folderId, int depth)
{
    const NoteScreenState& state = screen_.state();
    bool any = false;
    for (const pdfviewer::PdfDocumentRow& pdf : state.pdfDocuments()) {
        if (pdfFolderOf(pdf) != folderId)
            continue;
        any = true;
        const QString id = pdfviewer::pdfDocumentId(pdf);
        QString name = pdfviewer::pdfDocumentFileName(pdf);
        if (name.isEmpty())
            name = QStringLiteral("Unknown PDF");
        const QJsonObject payload{{"type", "pdf"}, {"id", id}, {"folderId", pdf.value(QStringLiteral("folder_id"))}};
        // Only a processed PDF opens: one still processing, or failed, has no passages or no file yet.
        const QString status = pdf.value(QStringLiteral("status")).toString(QStringLiteral("unknown"));
        SidebarRow::Actions actions;
        // Row and status are captured by value, so a tap judges the status as it was at the last
        // rebuild. A document without a status reads as "unknown" and does not open either.
        actions.onTap = [this, pdf, status] {
            if (status != QLatin1String("completed")) {
                vlog::info("PDF를 열 수 없음 (상태: ", status, "): ", pdfviewer::pdfDocumentFileName(pdf));
                return;
            }
            async::runDetached([s = QPointer<NoteScreen>(&screen_), pdf]() -> QCoro::Task<> {
                if (s)
                    co_await s->state().navigateToPdf(pdf);
            }, "open PDF");
        };
        actions.onMore = [this, id](QPoint global) {
            screen_.showPdfContextMenu(id, screen_.mapFromGlobal(global) - QPoint(160, 10));
        };
        auto* row = new SidebarRow(pdfIcon, name, depth, payload, std::move(actions), tree_);
        row->setObjectName(QStringLiteral("pdfRow_") + name);
        // Marked while it is shown, not while a note or canvas stands in front of it.
        row->setSelected(state.showsPdfViewer() && state.selectedPdfId() == id);
        into->addWidget(row);
    }
    return any;
}

} // namespace vantorel::notes
