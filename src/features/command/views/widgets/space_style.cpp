/*
 * Makes the labels, buttons and style sheets that give the space dialogs their common dark look.
 * Colours are passed as QColor and become text through css() only where a sheet is put together.
 * darkDialog() sets one sheet on a dialog's card for the inputs, tabs and scroll bars inside it,
 * while the factories give each widget a sheet of its own, which goes before the inherited one. A
 * widget made without a parent gets one when it is added to a layout.
 */
#include "features/command/views/widgets/space_style.h"

#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace vantorel::command::space_style {

// The opacity runs from 0 to 1, as setAlphaF() expects.
QColor whiteAt(double opacity)
{
    QColor c = Qt::white;
    c.setAlphaF(opacity);
    return c;
}

// The alpha is written as a whole number from 0 to 255, which Qt style sheets accept: whiteAt(0.6)
// becomes rgba(255, 255, 255, 153).
QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QLabel* label(const QString& text, const QColor& color, int pixelSize, bool bold, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    // The sheet sets no font, so the size and weight given through setFont() stay in force.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

QLabel* iconLabel(common::icons::Glyph glyph, int size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    common::icons::setLabelIcon(l, glyph, size, color);
    return l;
}

QToolButton* iconButton(common::icons::Glyph glyph, const QColor& color, const QString& tooltip, const QString& objectName,
                        int size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(common::icons::icon(glyph, color));
    // This is the size of the icon alone; the 2 px padding in the sheet comes on top, so 14 takes
    // up about 18 px.
    b->setIconSize({size, size});
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 2px; }"
                                    "QToolButton:hover { background: %1; border-radius: 4px; }")
                         .arg(css(whiteAt(0.1))));
    return b;
}

QPushButton* filledButton(const QString& text, const QColor& color, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so Enter in a text field could press one. With
    // this off, Enter in the space search only applies the search.
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 8px 18px; }"
                                    "QPushButton:disabled { background: %2; color: %3; }")
                         .arg(css(color), css(common::themecolors::grey700), css(whiteAt(0.6))));
    return b;
}

// Puts a hidden spinner in a layout on the button itself, so it appears in the middle where the
// text was. The button becomes the spinner's parent and deletes it along with itself.
SpinnerButton spinnerButton(const QString& text, const QString& objectName)
{
    QPushButton* button = filledButton(text, accent, objectName);
    // The size hint of a QPushButton follows its text, which setBusy() empties; the minimum keeps
    // the button from shrinking around the spinner.
    button->setMinimumWidth(80);
    auto* ring = new QHBoxLayout(button);
    ring->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new common::CustomLoadingIndicator(20, Qt::white);
    spinner->hide();
    ring->addWidget(spinner, 0, Qt::AlignCenter);
    return {button, spinner};
}

// Being disabled while busy, the button cannot start the same work twice. The old text is not
// remembered, so the caller passes the label again when the work ends. The method can be const
// because it changes only the widgets pointed to.
void SpinnerButton::setBusy(bool busy, const QString& label) const
{
    button->setEnabled(!busy);
    button->setText(busy ? QString() : label);
    spinner->setVisible(busy);
}

QPushButton* textButton(const QString& text, const QColor& color, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // Off for the same reason as in filledButton(): Enter in a field must not press it.
    b->setAutoDefault(false);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 14px; }"
                                    "QPushButton:disabled { color: %2; }")
                         .arg(css(color), css(whiteAt(0.3))));
    return b;
}

QString darkSheet()
{
    // The colours are matched by number, not by position, so %5 may stand before %4. The
    // QScrollArea rule reaches two levels down, to the viewport and the widget it holds, which
    // would otherwise paint their own background over the card.
    return QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox { background: %1; color: white; border: none; border-radius: 8px; padding: 8px; }"
               "QComboBox QAbstractItemView { background: %1; color: white; selection-background-color: %2; }"
               "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
               "QCheckBox { color: white; background: transparent; }"
               "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %3; border-radius: 3px; background: transparent; }"
               "QCheckBox::indicator:checked { background: %2; border-color: %2; }"
               "QTabBar::tab { color: %3; background: transparent; padding: 8px 16px; font-weight: bold; }"
               "QTabBar::tab:selected { color: white; border-bottom: 2px solid %2; }"
               "QToolTip { color: white; background: %5; border: none; }"
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
               "QScrollBar::handle:vertical { background: %4; border-radius: 4px; min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(css(field), css(accent), css(whiteAt(0.54)), css(whiteAt(0.25)), css(common::palette::spaceTooltip));
}

// Replaces any sheet the card had. The extra rules come last, so they win over darkSheet() where
// both select equally precisely.
void darkDialog(common::AppDialog* dialog, int cornerRadius, const QString& extraRules)
{
    dialog->setCornerRadius(cornerRadius);
    dialog->setCardColor(background);
    // The frame keeps the dialog's own sheet for the card's colour and
    // corners; the rules for what the card holds go on the card.
    dialog->card()->setStyleSheet(darkSheet() + extraRules);
}

// In the pattern MM is the month and mm the minute, and HH counts 24 hours, so seven past nine in
// the evening reads 21:07. The moment is shown in its own time zone without conversion, and an
// invalid one gives an empty string.
QString minuteText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace vantorel::command::space_style
