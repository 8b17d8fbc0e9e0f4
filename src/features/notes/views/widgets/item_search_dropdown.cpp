/*
 * Turns notes, canvases and PDF rows into one flat list and shows the entries whose name contains
 * the typed text. The constructor fills all_ once; filterItems copies the matches to shown_ and
 * rebuilds the list rows in the same order, so a row number in the list is also an index into
 * shown_. Clicks and Enter both end in pick, which hands that entry to the callback. Key presses
 * in the field and in the list pass through eventFilter, so the user can go on typing while moving
 * the selection.
 */
#include "features/notes/views/widgets/item_search_dropdown.h"

#include "common/theme/app_icons.h"
#include "features/notes/views/widgets/dark_search_field.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

struct EntryLook {
    icons::Glyph glyph;
    QColor color;
};

// The type strings are those set by the from functions below; a type other than "canvas" or "pdf"
// gets the note look.
EntryLook lookOf(const QString& type)
{
    namespace c = common::themecolors;
    if (type == QLatin1String("canvas"))
        return {icons::material::accountTree, c::purple};
    if (type == QLatin1String("pdf"))
        return {icons::material::pictureAsPdf, c::green};
    return {icons::material::note, c::blue};
}

QWidget* entryRow(const SearchableItem& item, QWidget* parent)
{
    const EntryLook look = lookOf(item.type);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("itemRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    icons::setLabelIcon(icon, look.glyph, 16, look.color);
    layout->addWidget(icon);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("itemName"));
    name->setStyleSheet(QStringLiteral("color: white;"));
    // Ignored lets the label shrink below the width of its text, so a long name does not widen the
    // row; the tooltip still gives the full name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(item.name);
    name->setToolTip(item.name);
    layout->addWidget(name, 1);
    auto* badge = new QLabel(item.type.toUpper(), row);
    badge->setObjectName(QStringLiteral("itemBadge"));
    // The badge fill is the entry's colour at 20 percent opacity. HexArgb keeps that alpha in the
    // style sheet, where the plain colour name would drop it.
    QColor fill = look.color;
    fill.setAlphaF(0.2f);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %1; border-radius: 8px;"
                                        " font-size: 10px; font-weight: bold; padding: 1px 6px;")
                             .arg(look.color.name(), fill.name(QColor::HexArgb)));
    layout->addWidget(badge);
    return row;
}

} // namespace

SearchableItem SearchableItem::fromNote(const NoteModel& note)
{
    // A note without an id becomes an entry with an empty id; it is still listed and can be
    // picked.
    return {note.id.value_or(QString()), note.title, QStringLiteral("note")};
}

SearchableItem SearchableItem::fromCanvas(const canvas::CanvasModel& canvas)
{
    return {canvas.id.value_or(QString()), canvas.title, QStringLiteral("canvas")};
}

SearchableItem SearchableItem::fromPdf(const pdfviewer::PdfDocumentRow& row)
{
    return {pdfviewer::pdfDocumentId(row), pdfviewer::pdfDocumentFileName(row), QStringLiteral("pdf")};
}

ItemSearchDropdown::ItemSearchDropdown(const QList<NoteModel>& notes, const QList<canvas::CanvasModel>& canvases,
                                       const QList<pdfviewer::PdfDocumentRow>& pdfs,
                                       std::function<void(SearchableItem)> onItemSelected, QWidget* parent)
    : QWidget(parent), onItemSelected_(std::move(onItemSelected))
{
    setObjectName(QStringLiteral("itemSearchDropdown"));
    for (const NoteModel& note : notes)
        all_.append(SearchableItem::fromNote(note));
    for (const canvas::CanvasModel& canvas : canvases)
        all_.append(SearchableItem::fromCanvas(canvas));
    for (const pdfviewer::PdfDocumentRow& row : pdfs)
        all_.append(SearchableItem::fromPdf(row));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    search_ = darkSearchField(QStringLiteral("itemSearchField"), QStringLiteral("노트, 캔버스, PDF 검색..."), this,
                              {.background = QStringLiteral("transparent"), .border = QStringLiteral("1px solid ") + common::themecolors::grey700.name(),
                               .radius = 6, .padding = 6, .clearButton = false});
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &ItemSearchDropdown::filterItems);
    column->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("itemList"));
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"
                                        "QListWidget::item:selected { background: %1; }")
                             .arg(common::palette::notesItemSelected.name(QColor::HexArgb)));
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
    column->addWidget(list_, 1);
    // An empty query keeps everything, so the list starts full.
    filterItems(QString());
}

void ItemSearchDropdown::filterItems(const QString& query)
{
    // Both sides are lowered, so "PLAN" finds "My plan".
    const QString needle = query.toLower();
    shown_.clear();
    for (const SearchableItem& item : all_)
        if (needle.isEmpty() || item.name.toLower().contains(needle))
            shown_.append(item);
    list_->clear();
    for (const SearchableItem& item : shown_) {
        auto* entry = new QListWidgetItem(list_);
        QWidget* row = entryRow(item, list_);
        // A widget set on an item does not size that item, so the row's own hint is copied over.
        entry->setSizeHint(row->sizeHint());
        list_->setItemWidget(entry, row);
    }
    // Selecting the first match lets Enter pick it right after typing. With no match the current
    // row is -1, which pick ignores.
    if (!shown_.isEmpty())
        list_->setCurrentRow(0);
}

void ItemSearchDropdown::pick(int row)
{
    if (row >= 0 && row < shown_.size() && onItemSelected_)
        onItemSelected_(shown_[row]);
}

bool ItemSearchDropdown::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == search_ || watched == list_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = list_->currentRow();
        // At the last row Down is not consumed and goes on to the widget: with 3 entries, row 2
        // fails 2 + 1 < 3.
        if (key == Qt::Key_Down && row + 1 < list_->count()) {
            list_->setCurrentRow(row + 1);
            return true;
        }
        if (key == Qt::Key_Up && row > 0) {
            list_->setCurrentRow(row - 1);
            return true;
        }
        // Enter is consumed even when nothing matches, so it does not travel on to the field or
        // its parents.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantorel::notes
