/*
 * Builds a button that unfolds a panel of coloured tag rows, filtered by a search field. The rows
 * are not updated in place: a change of the query or a call to setTags goes through rebuildRows,
 * which throws the old rows away and makes new ones from colors_, selected_ and the search text. A
 * click on a row goes out through the callback and leaves selected_ alone, so the highlight moves
 * when the owner answers with setTags. Open or closed is held in expanded_, which toggle flips and
 * rebuildRows reads to decide whether the widget must resize.
 */
#include "features/notes/views/graph/tag_toggle_button.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "features/notes/views/widgets/dark_search_field.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

// One tag row; the whole row is the click target.
class TagRow : public QPushButton {
public:
    // The selected look is fixed at construction. A change of selection needs a new row, which
    // rebuildRows provides.
    TagRow(const QString& tag, const QColor& color, bool selected, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("tagRow:") + tag);
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        const QString rgb = color.name(QColor::HexRgb);
        // %1 is the tag's colour in both styles: it fills the selected row and only outlines the
        // others, whose fill is the palette's row colour, written as HexArgb to keep its alpha.
        setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }").arg(rgb)
                               : QStringLiteral("QPushButton { background: %2; border: 1px solid %1;"
                                                " border-radius: 10px; }")
                                     .arg(rgb, common::palette::tagRow.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(8);
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(12, 12);
        swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(rgb));
        auto* text = new QLabel(this);
        text->setObjectName(QStringLiteral("tagRowText"));
        text->setText(tag);
        text->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;")
                                .arg(selected ? common::palette::notesPrimaryText.name(QColor::HexArgb) : QStringLiteral("white")));
        // Both labels lie on top of the button, so they must let the mouse through for a press on
        // the text or swatch to reach the button itself.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(swatch);
        row->addWidget(text, 1);
        // With the list's spacing of 4 this makes the 32 per row that rebuildRows counts on;
        // change them together.
        setMinimumHeight(28);
    }
};

} // namespace

// The search field, the scroll area and the row layout must all exist before the closing
// rebuildRows call, which reads or fills each of them.
TagToggleButton::TagToggleButton(QMap<QString, QColor> allTagColorMap, std::optional<QString> selectedTag,
                                 TagSelected onTagSelected, QWidget* parent)
    : QWidget(parent), colors_(std::move(allTagColorMap)), selected_(std::move(selectedTag)),
      onTagSelected_(std::move(onTagSelected))
{
    setObjectName(QStringLiteral("tagToggleButton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    button_ = new QPushButton(QStringLiteral("Tags"), this);
    button_->setObjectName(QStringLiteral("tagToggle"));
    button_->setIcon(icons::icon(icons::material::tag, Qt::white));
    button_->setIconSize({18, 18});
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 600;"
                                          " border: none; border-radius: 18px; padding: 8px 16px; }")
                               .arg(common::palette::tagToggle.name(QColor::HexArgb)));
    connect(button_, &QPushButton::clicked, this, &TagToggleButton::toggle);
    column->addWidget(button_, 0, Qt::AlignLeft);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("tagPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setFixedWidth(panelWidth);
    panel_->setMaximumHeight(panelMaxHeight);
    panel_->setStyleSheet(QStringLiteral("#tagPanel { background: %1; border-radius: 12px; }")
                              .arg(common::palette::tagPanel.name(QColor::HexArgb)));
    auto* inner = new QVBoxLayout(panel_);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(8);
    search_ = darkSearchField(QStringLiteral("tagSearch"), QStringLiteral("Search tags..."), panel_,
                              {.background = common::palette::tagRow.name(QColor::HexArgb), .padding = 4, .iconColor = Qt::white});
    // The lambda drops the text argument, because listedTags reads the query from the field
    // itself.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
    inner->addWidget(search_);
    scroll_ = new QScrollArea(panel_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent, since setWidget below hands it to the scroll area, which then owns
    // it.
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("tagRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 4, 0);
    rowsLayout_->setSpacing(4);
    scroll_->setWidget(rows_);
    inner->addWidget(scroll_);
    column->addWidget(panel_);
    // Hidden to match expanded_, which starts false.
    panel_->hide();
    rebuildRows();
}

// The selection need not occur in the map: a tag that is missing there simply leaves no row
// highlighted.
void TagToggleButton::setTags(QMap<QString, QColor> allTagColorMap, std::optional<QString> selectedTag)
{
    colors_ = std::move(allTagColorMap);
    selected_ = std::move(selectedTag);
    rebuildRows();
}

// Matches the query anywhere in a tag, ignoring case. With the tags Homework, Work and home, in
// that key order, the query "HOME" lists Homework and home.
QStringList TagToggleButton::listedTags() const
{
    // QMap keeps its keys in code-unit order.
    const QString query = search_->text().toLower();
    QStringList listed;
    for (auto it = colors_.cbegin(); it != colors_.cend(); ++it)
        if (query.isEmpty() || it.key().toLower().contains(query))
            listed.append(it.key());
    return listed;
}

// A hidden panel takes no room in the column, so adjustSize lets the widget grow or shrink with
// each switch.
void TagToggleButton::toggle()
{
    expanded_ = !expanded_;
    button_->setIcon(icons::icon(expanded_ ? icons::material::expandLess : icons::material::tag, Qt::white));
    panel_->setVisible(expanded_);
    adjustSize();
}

void TagToggleButton::rebuildRows()
{
    // takeAt hands each item over to the caller, hence the delete below. The trailing stretch is
    // also an item but has no widget.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            // The old row lives on until the event loop deletes it. Without its name, a lookup by
            // object name cannot find it in place of the new row for the same tag.
            row->setObjectName(QString());
            row->deleteLater(); // the clicked row may be the caller
        }
        delete item;
    }
    for (const QString& tag : listedTags()) {
        auto* row = new TagRow(tag, colors_.value(tag), selected_ == tag, rows_);
        // The tag is captured by value because the loop variable is gone by the time of a click.
        connect(row, &QPushButton::clicked, this, [this, tag] {
            if (onTagSelected_)
                onTagSelected_(selected_ == tag ? std::nullopt : std::optional<QString>(tag));
        });
        rowsLayout_->addWidget(row);
    }
    rowsLayout_->addStretch(1);
    // 3 tags give 3 * 32 + 8 = 104. The cap is 320 - 60 = 260, which leaves room for the search
    // field and margins, so 8 tags (264) already scroll.
    const int rowsHeight = int(listedTags().size()) * 32 + 8;
    scroll_->setFixedHeight(qMin(rowsHeight, panelMaxHeight - 60));
    if (expanded_)
        adjustSize();
}

} // namespace vantorel::notes
