/*
 * Builds a floating bar whose buttons edit the style of the controller's selection and show that
 * style back. A click or menu choice goes to applyHeader, toggleInline or applyAlignment, which
 * hand a key and value to formatSelection and then call refresh() to read the result into the
 * buttons. The colour button changes nothing itself and only emits colorPickerRequested. The bar
 * holds the controller by reference, so the controller must outlive it. Nothing here listens to
 * the controller, so whoever changes the selection elsewhere must call refresh().
 */
#include "features/notes/views/widgets/selection_toolbar.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/text_color_picker.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

namespace colors = common::themecolors;

const QColor& barColor = colors::grey600;
const QColor& selectedIcon = colors::blue;

// Built on each call, so the theme colours are read when a bar is constructed and not during
// static initialisation.
QString menuStyle()
{
    return QStringLiteral("QMenu { background: %1; color: white; } QMenu::item:selected { background: %2; }")
        .arg(colors::grey700.name(), colors::grey600.name());
}
// Hides Qt's own menu arrow; the heading button carries an arrow as its icon instead, and the
// alignment button shows none.
const QString buttonStyle = QStringLiteral("QToolButton { background: transparent; border: none; color: white; "
                                           "padding: 2px 5px; } QToolButton::menu-indicator { image: none; }");

struct Choice {
    QString label;
    QString value;
};
// Each value must be one that headerValueOf can return, or refresh() never finds its label. Apart
// from "normal", applyHeader also needs exactly two characters, an h and the level digit.
const QList<Choice> headings{{QStringLiteral("Normal"), QStringLiteral("normal")},
                             {QStringLiteral("Heading 1"), QStringLiteral("h1")},
                             {QStringLiteral("Heading 2"), QStringLiteral("h2")},
                             {QStringLiteral("Heading 3"), QStringLiteral("h3")}};
// The strings are written to the style as they stand and are also the ones alignmentOf accepts, so
// a new entry here is enough to offer and recognise another alignment.
const QList<std::pair<icons::Glyph, QString>> alignments{{icons::material::alignLeft, QStringLiteral("left")},
                                                         {icons::material::alignCenter, QStringLiteral("center")},
                                                         {icons::material::alignRight, QStringLiteral("right")},
                                                         {icons::material::alignJustify, QStringLiteral("justify")}};

// The style sheet has no checked look, so the icon alone shows the state: white when off, blue
// when on. Refusing focus keeps the keyboard where it was when the button is clicked.
QToolButton* toggleButton(QWidget* parent, const QString& name, icons::Glyph glyph)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setIconSize({20, 20});
    QIcon icon;
    icon.addPixmap(icons::pixmap(glyph, 20, Qt::white), QIcon::Normal, QIcon::Off);
    icon.addPixmap(icons::pixmap(glyph, 20, selectedIcon), QIcon::Normal, QIcon::On);
    b->setIcon(icon);
    b->setStyleSheet(buttonStyle);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Compares the level as a double, so a fraction is not rounded into a heading: 2 gives "h2", while
// 2.5, 4 or a value that is not a number gives "normal".
QString headerValueOf(const OrderedJson& style)
{
    const OrderedJson header = style.value(u"header");
    if (!header.isNumber())
        return QStringLiteral("normal");
    const double level = header.toDouble();
    if (level == 1 || level == 2 || level == 3)
        return QStringLiteral("h") + QString::number(int(level));
    return QStringLiteral("normal");
}

QString alignmentOf(const OrderedJson& style)
{
    const QString align = style.value(u"align").toString();
    for (const auto& a : alignments)
        if (a.second == align)
            return align;
    return QStringLiteral("left");
}

} // namespace

// Reads the style anew on each call; refresh() uses headerValueOf directly to share a single read.
QString currentHeaderValue(const rich_text::RichTextController& controller)
{
    return headerValueOf(controller.selectionStyle());
}

QString selectedAlignment(const rich_text::RichTextController& controller)
{
    return alignmentOf(controller.selectionStyle());
}

// std::clamp is undefined when its lower bound exceeds the upper one, so max is raised first. With
// a window 150 high, placeFor passes a max of -50, which becomes 0, and the result is 0. Mind the
// order of the arguments: max comes before min.
double restrictPosition(double value, double max, double min)
{
    if (max < min)
        max = min;
    return std::clamp(value, min, max);
}

SelectionToolbar::SelectionToolbar(rich_text::RichTextController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("selectionToolbar"));
    // Leaves the corners outside the rounded shape of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(common::palette::notesToolbarShadow);
    shadow->setBlurRadius(5);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 1, 5, 1);
    row->setSpacing(0);

    heading_ = new QToolButton(this);
    heading_->setObjectName(QStringLiteral("toolbarHeading"));
    heading_->setPopupMode(QToolButton::InstantPopup);
    heading_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    heading_->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    heading_->setIcon(icons::icon(icons::material::arrowDropDown, Qt::white));
    heading_->setStyleSheet(buttonStyle);
    heading_->setFocusPolicy(Qt::NoFocus);
    auto* headingMenu = new QMenu(heading_);
    headingMenu->setObjectName(QStringLiteral("toolbarHeadingMenu"));
    headingMenu->setStyleSheet(menuStyle());
    headingMenu->setFixedWidth(100);
    for (const Choice& c : headings) {
        QAction* a = headingMenu->addAction(c.label);
        a->setData(c.value);
        connect(a, &QAction::triggered, this, [this, value = c.value] { applyHeader(value); });
    }
    heading_->setMenu(headingMenu);
    row->addWidget(heading_);

    bold_ = toggleButton(this, QStringLiteral("toolbarBold"), icons::material::formatBold);
    italic_ = toggleButton(this, QStringLiteral("toolbarItalic"), icons::material::formatItalic);
    underline_ = toggleButton(this, QStringLiteral("toolbarUnderline"), icons::material::formatUnderlined);
    // These connect to clicked and not toggled: refresh() calls setChecked, which emits toggled,
    // and that would format the selection again.
    connect(bold_, &QToolButton::clicked, this, [this] { toggleInline(QStringLiteral("bold")); });
    connect(italic_, &QToolButton::clicked, this, [this] { toggleInline(QStringLiteral("italic")); });
    connect(underline_, &QToolButton::clicked, this, [this] { toggleInline(QStringLiteral("underline")); });
    row->addWidget(bold_);
    row->addWidget(italic_);
    row->addWidget(underline_);

    alignment_ = new QToolButton(this);
    alignment_->setObjectName(QStringLiteral("toolbarAlignment"));
    alignment_->setPopupMode(QToolButton::InstantPopup);
    alignment_->setIconSize({20, 20});
    alignment_->setStyleSheet(buttonStyle);
    alignment_->setFocusPolicy(Qt::NoFocus);
    auto* alignMenu = new QMenu(alignment_);
    alignMenu->setObjectName(QStringLiteral("toolbarAlignmentMenu"));
    alignMenu->setStyleSheet(menuStyle());
    alignMenu->setFixedWidth(80);
    for (const auto& [glyph, value] : alignments) {
        QAction* a = alignMenu->addAction(icons::icon(glyph, Qt::white), QString());
        a->setData(value);
        // The init capture copies the value, since a structured binding cannot be captured by name
        // before C++20.
        connect(a, &QAction::triggered, this, [this, value = value] { applyAlignment(value); });
    }
    alignment_->setMenu(alignMenu);
    row->addWidget(alignment_);

    color_ = new QToolButton(this);
    color_->setObjectName(QStringLiteral("toolbarColor"));
    color_->setToolTip(QStringLiteral("텍스트 및 배경 색상"));
    color_->setStyleSheet(buttonStyle);
    color_->setFocusPolicy(Qt::NoFocus);
    color_->setFixedSize(30, 30);
    colorFace_ = new rich_text::ColorPickerIcon(controller_, color_);
    // Lets clicks on the face fall through to the button beneath it. The 20 px face sits 5 px from
    // each side of the 30 px button.
    colorFace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    colorFace_->setGeometry(5, 5, 20, 20);
    connect(color_, &QToolButton::clicked, this, &SelectionToolbar::colorPickerRequested);
    row->addWidget(color_);
    // Must come last, as it writes to the buttons created above.
    refresh();
}

void SelectionToolbar::refresh()
{
    // One style read serves every button: it walks the whole selection.
    const OrderedJson style = controller_.selectionStyle();
    const QString header = headerValueOf(style);
    for (const Choice& c : headings)
        if (c.value == header)
            heading_->setText(c.label);
    // The presence of the key counts, not its value; toggleInline uses the same test.
    bold_->setChecked(style.contains(u"bold"));
    italic_->setChecked(style.contains(u"italic"));
    underline_->setChecked(style.contains(u"underline"));
    const QString align = alignmentOf(style);
    for (const auto& [glyph, value] : alignments)
        if (value == align) {
            alignment_->setIcon(icons::icon(glyph, Qt::white));
            // Keeps the alignment readable as text, because the button itself shows only an icon.
            alignment_->setProperty("alignment", value);
        }
    colorFace_->update();
    // The heading label changes the width the bar needs, for example from "Normal" to "Heading 1".
    adjustSize();
}

// An anchor more than 230 down puts the bar 215 above it, a higher one only 130 above. In a 1280
// by 800 window, anchor (900, 500) gives left 420 and top 285; y = 200 gives top 70. The limits
// keep 720 px free to the right and 200 px below, or fall back to 0 in a smaller window. move()
// takes the parent's coordinates, so the parent's origin must be the window's.
void SelectionToolbar::placeFor(QPointF anchor, QSize window)
{
    const double x = anchor.x();
    const double y = anchor.y();
    const double top = y > 230 ? restrictPosition(y - 215, window.height() - 200, 0)
                               : restrictPosition(y - 130, window.height() - 200, 0);
    const double left = restrictPosition(x - 480, window.width() - 720, 0);
    move(int(left), int(top));
}

// "h2" becomes the number 2, the form headerValueOf reads. "normal" touches the controller only if
// a header is present, which spares a needless edit. Other values change nothing but still refresh
// the buttons.
void SelectionToolbar::applyHeader(const QString& value)
{
    if (value == QLatin1String("normal")) {
        if (controller_.selectionStyle().contains(u"header"))
            controller_.formatSelection(QStringLiteral("header"), OrderedJson());
    } else if (value.size() == 2 && value.startsWith(QLatin1Char('h'))) {
        controller_.formatSelection(QStringLiteral("header"), OrderedJson(value.mid(1).toInt()));
    }
    refresh();
}

void SelectionToolbar::toggleInline(const QString& key)
{
    // Asks the controller and not the button, because a checkable button has already flipped
    // itself when clicked arrives. refresh() then sets it to the actual style.
    const bool on = controller_.selectionStyle().contains(key);
    controller_.formatSelection(key, on ? OrderedJson() : OrderedJson(true));
    refresh();
}

// Writes "left" as an explicit value too, unlike applyHeader, which sends an empty value for its
// default.
void SelectionToolbar::applyAlignment(const QString& value)
{
    controller_.formatSelection(QStringLiteral("align"), OrderedJson(value));
    refresh();
}

// The shadow effect follows the painted pixels, so this rounded shape also gives the shadow its
// outline.
void SelectionToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, barColor);
}

} // namespace vantorel::notes
