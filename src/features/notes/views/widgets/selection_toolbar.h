#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace vantorel::rich_text {
class ColorPickerIcon;
class RichTextController;
}

namespace vantorel::notes {

// "h1", "h2", "h3" for headings 1 to 3 of the selection's style, else "normal".
QString currentHeaderValue(const rich_text::RichTextController& controller);
// "left", "center", "right" or "justify"; "left" for anything else.
QString selectedAlignment(const rich_text::RichTextController& controller);
// min is used for max when max is below it; then value is kept between them.
double restrictPosition(double value, double max, double min);

// The floating formatting bar over a selection: heading dropdown, bold,
// italic, underline, alignment dropdown and the colour button. It formats
// the controller's selection and reflects its style on every refresh().
class SelectionToolbar : public QWidget {
    Q_OBJECT
public:
    SelectionToolbar(rich_text::RichTextController& controller, QWidget* parent);

    // Reads the selection's style into the buttons.
    void refresh();
    // Places the bar for an anchor in window coordinates, the window's size given.
    void placeFor(QPointF anchor, QSize window);

    void applyHeader(const QString& value);
    void toggleInline(const QString& key);
    void applyAlignment(const QString& value);

signals:
    void colorPickerRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    rich_text::RichTextController& controller_;
    QToolButton* heading_;
    QToolButton* bold_;
    QToolButton* italic_;
    QToolButton* underline_;
    QToolButton* alignment_;
    QToolButton* color_;
    rich_text::ColorPickerIcon* colorFace_;
};

} // namespace vantorel::notes
