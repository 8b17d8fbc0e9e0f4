#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;

namespace vantorel::notes {

// One entry of the link picker: a note, a canvas or a PDF document.
struct SearchableItem {
    QString id;
    QString name;
    QString type; // "note", "canvas" or "pdf"

    static SearchableItem fromNote(const NoteModel& note);
    static SearchableItem fromCanvas(const canvas::CanvasModel& canvas);
    static SearchableItem fromPdf(const pdfviewer::PdfDocumentRow& row);
    bool operator==(const SearchableItem&) const = default;
};

// The link picker: notes, then canvases, then PDFs under one search field,
// narrowed by name as the user types. Up and Down move in the list, Enter or
// a click picks an entry; the host closes the picker.
class ItemSearchDropdown : public QWidget {
    Q_OBJECT
public:
    ItemSearchDropdown(const QList<NoteModel>& notes, const QList<canvas::CanvasModel>& canvases,
                       const QList<pdfviewer::PdfDocumentRow>& pdfs, std::function<void(SearchableItem)> onItemSelected,
                       QWidget* parent = nullptr);

    const QList<SearchableItem>& shownItems() const { return shown_; }
    QLineEdit* searchField() const { return search_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filterItems(const QString& query);
    void pick(int row);

    QList<SearchableItem> all_;
    QList<SearchableItem> shown_;
    std::function<void(SearchableItem)> onItemSelected_;
    QLineEdit* search_;
    QListWidget* list_;
};

} // namespace vantorel::notes
