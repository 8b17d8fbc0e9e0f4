#pragma once

#include "core/delta/text_colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QWidget>
#include <array>
#include <optional>

namespace vantorel::rich_text {

class RichTextController;

// One palette entry; an entry without a colour removes the attribute.
struct ColorOption {
    QString label;
    std::optional<text_colors::Argb> color;
};

// The colours a user can give text and its background. Their values are
// written into the note, so they stay as they are whatever the theme.
const std::array<ColorOption, 10>& textColorPalette();
const std::array<ColorOption, 10>& backgroundColorPalette();

// Formats the selection (at a caret: what is typed next) with "color" or
// "background" in the written form, or removes it for the default entry.
void applyColorOption(RichTextController& controller, const ColorOption& option, bool isBackground);

// Black on light colours (relative luminance above 0.5), white otherwise.
QColor contrastingLetterColor(const QColor& fill);

// Opens the dialog of both palettes over a dimmed window; a tile formats the
// selection and closes it, any other close changes nothing. The dialog's
// finished() tells when it has closed; it deletes itself.
QDialog* showTextAndBackgroundColorPicker(QWidget* parent, RichTextController& controller);

// One 36 px tile with its "A".
class ColorTile : public QAbstractButton {
    Q_OBJECT
public:
    ColorTile(const ColorOption& option, bool isBackground, bool selected, QWidget* parent);
    QSize sizeHint() const override { return {36, 36}; }
    bool isSelectedTile() const { return selected_; }
    QColor fillColor() const;
    QColor letterColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorOption option_;
    bool background_;
    bool selected_;
};

// The colour button's 20 px face: an "A" in the selection's text colour over
// a bar in its background colour.
class ColorPickerIcon : public QWidget {
    Q_OBJECT
public:
    explicit ColorPickerIcon(RichTextController& controller, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    QColor letterColor() const;
    std::optional<QColor> barColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RichTextController& controller_;
};

} // namespace vantorel::rich_text
