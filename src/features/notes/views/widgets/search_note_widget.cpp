/*
 * Shows a resizable panel that lists the notes it is given and lets the user pick one. Typed text
 * is not matched here: it goes out through onSearch, and setNotes brings in another list. The
 * constructor, the ownership filter and setNotes all lead to rebuildList, which refills the rows
 * and swaps in the empty message when nothing is left. Choosing a row by click or key ends in
 * open, which reports the id and then asks to close. The resize handles send pointer steps that
 * clampSize turns into a size bound to the window.
 */
#include "features/notes/views/widgets/search_note_widget.h"

#include "common/theme/app_icons.h"
#include "common/utils/delta_text.h"
#include "common/widgets/user_avatar.h"
#include "features/notes/views/widgets/dark_search_field.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// The shares are fractions of the window's size: in a 1000 x 800 window the panel opens at 600 x
// 560 and can be dragged between 300 x 240 and 900 x 720.
constexpr double initialWidthShare = 0.6;
constexpr double initialHeightShare = 0.7;
constexpr double minShare = 0.3;
constexpr double maxShare = 0.9;
constexpr int previewLimit = 80;
const QColor& panelColor = common::palette::notesDarkPanel;
const QColor& lightGrey = colors::grey400;
constexpr int authorLineHeight = 34;

const QString allFilter = QStringLiteral("All");
const QString mineFilter = QStringLiteral("My Notes");
const QString sharedFilter = QStringLiteral("Shared Notes");

// The author line of a row: the creator's profile as usersProvider has it.
class AuthorLine : public QWidget {
public:
    AuthorLine(state::ProviderContainer& container, const QString& creatorId, const QDateTime& createdAt, QWidget* parent)
        : QWidget(parent), container_(container), creatorId_(creatorId)
    {
        setObjectName(QStringLiteral("noteAuthor"));
        setFixedHeight(authorLineHeight); // the row's height is fixed before the profile arrives
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(8);
        body_ = new QWidget(this);
        row_->addWidget(body_, 1);
        auto* date = new QLabel(createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), this);
        date->setObjectName(QStringLiteral("noteDate"));
        date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(lightGrey.name()));
        row_->addWidget(date);
        // Comes last because show replaces body_ inside row_, so both must exist. The returned
        // state fills the line at once, and later states arrive through the callback.
        show(container_.watch(users::usersProvider(creatorId_), this, [this](const auto& value) { show(value); }));
    }

private:
    // Builds a whole new body for each state and swaps it with the old one, leaving the date label
    // beside it untouched.
    void show(const state::AsyncValue<users::UserProfileModel>& value)
    {
        auto* next = new QWidget(this);
        auto* line = new QHBoxLayout(next);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // An error is shown just when there is no profile to fall back on; a failed refresh keeps
        // the name already known.
        if (value.hasError() && !value.hasValue()) {
            auto* error = new QLabel(QStringLiteral("Error loading user data"), next);
            error->setObjectName(QStringLiteral("noteAuthorError"));
            error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::red.name()));
            line->addWidget(error);
        } else if (const users::UserProfileModel* profile = value.valueOrNull()) {
            line->addWidget(common::personAvatar(24, common::avatarPicture(profile->avatarUrl, profile->hasAvatar), next));
            auto* names = new QVBoxLayout;
            names->setSpacing(0);
            auto* name = new QLabel(profile->userName, next);
            name->setObjectName(QStringLiteral("noteAuthorName"));
            name->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
            auto* email = new QLabel(profile->email, next);
            email->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(lightGrey.name()));
            names->addWidget(name);
            names->addWidget(email);
            line->addLayout(names, 1);
        } else {
            line->addWidget(new common::CustomLoadingIndicator(14, lightGrey, next), 0, Qt::AlignCenter);
        }
        row_->replaceWidget(body_, next);
        // Deletion is deferred to the event loop, and body_ then moves to the new widget so that
        // the next state replaces the right one.
        body_->deleteLater();
        body_ = next;
    }

    state::ProviderContainer& container_;
    QString creatorId_;
    QHBoxLayout* row_;
    QWidget* body_;
};

// Builds one row top to bottom: title, shortened text, author line and divider. The row has no
// click handling of its own; the list item beneath it stands for the note.
QWidget* noteRow(state::ProviderContainer& container, const NoteModel& note, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("searchNoteRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 10, 16, 0);
    column->setSpacing(4);
    auto* title = new QLabel(note.title, row);
    title->setObjectName(QStringLiteral("searchNoteTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold;"));
    auto* preview = new QLabel(SearchNoteWidget::previewText(note.content), row);
    preview->setObjectName(QStringLiteral("searchNotePreview"));
    preview->setWordWrap(true);
    preview->setMaximumHeight(QFontMetrics(preview->font()).lineSpacing() * 2 + 4); // two lines at most
    preview->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(lightGrey.name()));
    column->addWidget(title);
    column->addWidget(preview);
    column->addWidget(new AuthorLine(container, note.creatorId, note.createdAt, row));
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(common::palette::notesSearchDivider.name()));
    column->addWidget(divider);
    return row;
}

} // namespace

SearchNoteWidget::SearchNoteWidget(state::ProviderContainer& container, QString query, Callbacks callbacks,
                                   QList<NoteModel> notes, QString currentUserId, QWidget* parent)
    : QWidget(parent), container_(container), callbacks_(std::move(callbacks)), notes_(std::move(notes)),
      currentUserId_(std::move(currentUserId))
{
    setObjectName(QStringLiteral("searchNoteWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#searchNoteWidget { background: %1; border-radius: 10px; }"
                                 "QListWidget { background: transparent; border: none; }")
                      .arg(panelColor.name()));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(common::palette::notesSearchShadow);
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    search_ = darkSearchField(QStringLiteral("searchNoteField"), QStringLiteral("Search notes..."), this,
                              {.iconColor = lightGrey});
    // The opening query is set before textChanged is connected, so it does not trigger a search by
    // itself.
    search_->setText(query);
    // The field gets key presses first, so the filter is how Escape and Down reach the panel while
    // the user types.
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (callbacks_.onSearch)
            callbacks_.onSearch(text);
    });
    searchRow->addWidget(search_, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("searchNoteClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(icons::icon(icons::material::close, Qt::white));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (callbacks_.onClose)
            callbacks_.onClose();
    });
    searchRow->addWidget(close);
    column->addLayout(searchRow);

    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("searchNoteFilter"));
    // The visible label and the stored value are separate: ownershipFilter compares the stored
    // one, so a label can change without touching the filter.
    filter_->addItem(QStringLiteral("All Notes"), allFilter);
    filter_->addItem(QStringLiteral("My Notes"), mineFilter);
    filter_->addItem(QStringLiteral("Shared Notes"), sharedFilter);
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filter_->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: white; border: none; border-radius: 6px;"
                                          " padding: 4px 10px; }"
                                          "QComboBox QAbstractItemView { background: %1; color: white; }")
                               .arg(common::palette::notesDarkField.name()));
    // Connected after the items are added, because the first addItem changes the current index and
    // would run rebuildList before list_ and results_ exist.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { rebuildList(); });
    column->addWidget(filter_, 0, Qt::AlignLeft);

    results_ = new QStackedWidget(this);
    empty_ = new QLabel(QStringLiteral("No Notes Found"), results_);
    empty_->setObjectName(QStringLiteral("searchNoteEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(lightGrey.name()));
    list_ = new QListWidget(results_);
    list_->setObjectName(QStringLiteral("searchNoteList"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { open(list_->row(item)); });
    results_->addWidget(empty_);
    results_->addWidget(list_);
    column->addWidget(results_, 1);

    // Makes one callback per edge, each passing on just the part of the movement that its edge may
    // change.
    const auto drag = [this](ResizeHandle::Edge edge) {
        return [this, edge](QPoint delta) {
            if (edge == ResizeHandle::right)
                dragRightEdge(delta.x());
            else if (edge == ResizeHandle::bottom)
                dragBottomEdge(delta.y());
            else
                dragCorner(delta);
        };
    };
    right_ = new ResizeHandle(ResizeHandle::right, drag(ResizeHandle::right), this);
    bottom_ = new ResizeHandle(ResizeHandle::bottom, drag(ResizeHandle::bottom), this);
    corner_ = new ResizeHandle(ResizeHandle::corner, drag(ResizeHandle::corner), this);
    // Needs the filter, the list, the empty label and the stack, so it runs once all of them have
    // been created.
    rebuildList();
}

QString SearchNoteWidget::ownershipFilter() const { return filter_->currentData().toString(); }

// Without one of the two ownership filters the list is returned whole. Otherwise a note stays when
// being the user's own matches what is asked: under "Shared Notes" an own note gives true == false
// and is dropped, a note by somebody else gives false == false and is kept.
QList<NoteModel> SearchNoteWidget::filteredNotes() const
{
    const QString filter = ownershipFilter();
    if (filter != mineFilter && filter != sharedFilter)
        return notes_;
    QList<NoteModel> kept;
    for (const NoteModel& note : notes_)
        if ((note.creatorId == currentUserId_) == (filter == mineFilter))
            kept.append(note);
    return kept;
}

QString SearchNoteWidget::extractPlainText(const QJsonArray& content)
{
    return common::deltaPreviewText(content);
}

// Text of exactly 80 characters is left whole; 81 characters become the first 80 plus three dots.
QString SearchNoteWidget::previewText(const QJsonArray& content)
{
    const QString text = extractPlainText(content);
    return text.size() <= previewLimit ? text : text.left(previewLimit) + QStringLiteral("...");
}

// Replaces the whole list and leaves the chosen ownership filter in force for the new notes.
void SearchNoteWidget::setNotes(QList<NoteModel> notes)
{
    notes_ = std::move(notes);
    rebuildList();
}

void SearchNoteWidget::rebuildList()
{
    list_->clear();
    const QList<NoteModel> shown = filteredNotes();
    for (const NoteModel& note : shown) {
        auto* item = new QListWidgetItem(list_);
        // The id travels with the item, since with a filter on, a row's position does not match
        // the note's position in notes_.
        item->setData(Qt::UserRole, note.id.value_or(QString()));
        QWidget* row = noteRow(container_, note, list_);
        // A list item does not take its size from the widget set on it, so the hint is copied by
        // hand. It stays right when the profile arrives because the author line has a fixed
        // height.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    // The page chosen here is also what eventFilter tests before it lets Down move into the list.
    results_->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
}

// A row of -1, as when Enter is pressed with nothing selected, yields no item and does nothing.
// The selection is reported before the close, and the id is copied first so that it no longer
// depends on the item.
void SearchNoteWidget::open(int row)
{
    QListWidgetItem* item = list_->item(row);
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    if (callbacks_.onNoteSelected)
        callbacks_.onNoteSelected(id);
    if (callbacks_.onClose)
        callbacks_.onClose();
}

// Measures the window around the parent, as the panel itself is the thing being sized; without a
// parent it falls back to its own window.
QSize SearchNoteWidget::windowSize() const
{
    const QWidget* top = parentWidget() ? parentWidget()->window() : window();
    return top->size();
}

// Both limits are computed from the window's present size on every drag step, so they follow a
// window that has been resized in between. minShare must stay below maxShare, as std::clamp
// requires ordered bounds.
void SearchNoteWidget::clampSize(QSize size)
{
    const QSize area = windowSize();
    resize(std::clamp(size.width(), int(area.width() * minShare), int(area.width() * maxShare)),
           std::clamp(size.height(), int(area.height() * minShare), int(area.height() * maxShare)));
}

void SearchNoteWidget::dragRightEdge(int dx) { clampSize(size() + QSize(dx, 0)); }
void SearchNoteWidget::dragBottomEdge(int dy) { clampSize(size() + QSize(0, dy)); }
void SearchNoteWidget::dragCorner(QPoint delta) { clampSize(size() + QSize(delta.x(), delta.y())); }

void SearchNoteWidget::showEvent(QShowEvent*)
{
    // Every opening is ready for typing.
    search_->setFocus();
    // Sized once, by the window it opens in; later window changes leave it.
    if (width() > 0 && height() > 0 && property("sized").toBool())
        return;
    const QSize area = windowSize();
    resize(int(area.width() * initialWidthShare), int(area.height() * initialHeightShare));
    // Marks the first sizing as done, so a panel that is hidden and shown again keeps the size the
    // user dragged it to.
    setProperty("sized", true);
}

// The handles are outside the layout, so they are placed by hand on each resize. The lower bound
// of 0 covers a panel smaller than its two insets. They are raised above the content to receive
// the mouse, the corner last so that it wins where it overlaps an edge.
void SearchNoteWidget::resizeEvent(QResizeEvent*)
{
    right_->setGeometry(width() - edgeHandle, edgeInset, edgeHandle, std::max(0, height() - 2 * edgeInset));
    bottom_->setGeometry(edgeInset, height() - edgeHandle, std::max(0, width() - 2 * edgeInset), edgeHandle);
    corner_->setGeometry(width() - cornerHandle, height() - cornerHandle, cornerHandle, cornerHandle);
    for (QWidget* handle : {static_cast<QWidget*>(right_), static_cast<QWidget*>(bottom_), static_cast<QWidget*>(corner_)})
        handle->raise();
}

// Handles Escape when the panel itself gets the key; the field and the list are covered by
// eventFilter. Without an onClose callback the key goes on to the base class.
void SearchNoteWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && callbacks_.onClose) {
        callbacks_.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sees the keys of the search field and the list before they do. Returning true consumes the key,
// so the child does not act on it as well; other events and keys pass through.
bool SearchNoteWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Consumed even when there is no onClose callback, unlike in keyPressEvent.
    if (key == Qt::Key_Escape) {
        if (callbacks_.onClose)
            callbacks_.onClose();
        return true;
    }
    // Down leaves the field just when the list is the page on show and has a row to select, so
    // focus does not land on a hidden list.
    if (watched == search_ && key == Qt::Key_Down && list_->count() > 0 && results_->currentWidget() == list_) {
        list_->setFocus();
        list_->setCurrentRow(0);
        return true;
    }
    if (watched == list_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        open(list_->currentRow());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

ResizeHandle::ResizeHandle(Edge edge, std::function<void(QPoint)> onDrag, QWidget* parent)
    : QWidget(parent), edge_(edge), onDrag_(std::move(onDrag))
{
    // The edge's value is the index, so the names must stay in the order of the Edge enum, and a
    // further edge would need a name here.
    static const char* names[] = {"searchResizeRight", "searchResizeBottom", "searchResizeCorner"};
    setObjectName(QString::fromLatin1(names[edge]));
    setCursor(edge == right ? Qt::SizeHorCursor : edge == bottom ? Qt::SizeVerCursor : Qt::SizeFDiagCursor);
    // The handle paints no background of its own, so the panel shows through it.
    setAttribute(Qt::WA_NoSystemBackground);
}

void ResizeHandle::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void ResizeHandle::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

// Global coordinates are used because the handle moves with the panel as it grows; local ones
// would shift under a pointer that stands still.
void ResizeHandle::mousePressEvent(QMouseEvent* event) { last_ = event->globalPosition().toPoint(); }

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - last_;
    // Advancing last_ makes each delta the step since the previous move, which fits the drag
    // methods: they add it to the current size, not to the size at the press.
    last_ = now;
    if (onDrag_)
        onDrag_(delta);
}

// The edge strips stay invisible and show themselves by cursor alone; just the corner draws a
// grip, so the hover flag has a visible effect only there.
void ResizeHandle::paintEvent(QPaintEvent*)
{
    if (edge_ != corner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    if (hovered_) {
        // A soft shade towards the corner, curved like the panel.
        QLinearGradient shade(0, 0, w, h);
        shade.setColorAt(0, Qt::transparent);
        QColor grey = colors::grey;
        grey.setAlphaF(0.3f);
        shade.setColorAt(1, grey);
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(w, 0);
        path.lineTo(w, h - 10);
        // The 10 px curve matches the panel's border radius, which keeps the shade from sticking
        // out past the rounded corner.
        path.quadTo(w, h, w - 10, h);
        path.lineTo(0, h);
        path.closeSubpath();
        painter.fillPath(path, shade);
    }
    QPen pen(hovered_ ? lightGrey : common::palette::notesSearchGrip, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Draws three parallel diagonals across the corner, cutting both sides at 16, 22 and 28 px
    // from it.
    for (int i = 0; i < 3; ++i)
        painter.drawLine(QPointF(w - 16 - 6 * i, h), QPointF(w, h - 16 - 6 * i));
}

} // namespace vantorel::notes
