#pragma once

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vantorel::common {
class AppDialog;
class CustomLoadingIndicator;
}

// The look of the space dialogs, screens and panel: dark cards with white
// text, the kinds' colours, and small builders every one of them uses.
namespace vantorel::command::space_style {

inline const QColor background = common::palette::spaceBackground;
inline const QColor surface = common::palette::spaceSurface;
inline const QColor field = common::palette::spaceField;
inline const QColor line = common::palette::spaceLine;
inline const QColor white = Qt::white;
inline const QColor accent = common::themecolors::blue;
inline const QColor lightBlue = common::themecolors::blue200;
inline const QColor fileKind = common::themecolors::blue;    // files
inline const QColor noteKind = common::themecolors::green;   // notes
inline const QColor videoKind = common::themecolors::red;    // video links
inline const QColor pendingKind = common::themecolors::orange;
inline const QColor failed = common::themecolors::red;

// White at a share of its opacity (0.7 gives the Parts' "white at 70 %").
QColor whiteAt(double opacity);
QString css(const QColor& color);

QLabel* label(const QString& text, const QColor& color, int pixelSize, bool bold = false, QWidget* parent = nullptr);
QLabel* iconLabel(common::icons::Glyph glyph, int size, const QColor& color, QWidget* parent = nullptr);
QToolButton* iconButton(common::icons::Glyph glyph, const QColor& color, const QString& tooltip, const QString& objectName,
                        int size = 18, QWidget* parent = nullptr);
// A filled button in `color` with white text; disabled it turns grey.
QPushButton* filledButton(const QString& text, const QColor& color, const QString& objectName, QWidget* parent = nullptr);
// A filled button that shows a small white spinner in place of its label while busy.
struct SpinnerButton {
    QPushButton* button;
    common::CustomLoadingIndicator* spinner;
    void setBusy(bool busy, const QString& label) const;
};
SpinnerButton spinnerButton(const QString& text, const QString& objectName);
QPushButton* textButton(const QString& text, const QColor& color, const QString& objectName, QWidget* parent = nullptr);

// The style sheet of a dark dialog: fields, drop-downs, scroll areas, check boxes, tooltips.
QString darkSheet();
// Makes a dialog of the shared frame dark: its card and everything on it,
// with `extraRules` after the shared ones.
void darkDialog(common::AppDialog* dialog, int cornerRadius = 16, const QString& extraRules = {});

// "YYYY-MM-DD HH:MM" of a time as it was read, without moving it to local time.
QString minuteText(const QDateTime& moment);

} // namespace vantorel::command::space_style
