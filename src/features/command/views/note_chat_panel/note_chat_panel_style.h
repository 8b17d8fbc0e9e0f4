#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include "common/theme/app_icons.h"

#include <QColor>
#include <QString>
#include <array>

class QToolButton;

// The look of the chat panel beside a note or PDF: a light panel, grey
// question bubbles, answers in the panel's Markdown sizes, the colours of its
// source pills and the white dialogs those open.
namespace vantorel::command::note_chat_style {

namespace colors = common::themecolors;

inline const QColor panelBackground = colors::bar; // grey 100
inline const QColor panelBorder = colors::grey300;
inline const QColor panelShadow = common::palette::softShadow;
inline const QColor text = colors::grey900;
inline const QColor mutedText = colors::grey600;
inline const QColor iconGrey = colors::grey600;
inline const QColor accent = colors::blue;
inline const QColor bannerText = colors::blue700;
inline const QColor bannerBackground = common::palette::todoHighlight; // light blue (blue 50)
inline const QColor humanBubble = colors::grey300;
inline const QColor inputBox = Qt::white;
inline const QColor inactive = colors::grey400;
inline const QColor overlayScrim(0, 0, 0, 138); // black at 54 %

// The source pills and their dialogs.
inline const QColor linkedNotes = colors::teal;
inline const QColor pdfChunks = colors::orange;
inline const QColor diagrams = colors::purple;
inline const QColor dialogBackground = Qt::white;
inline const QColor dialogDivider = colors::grey300;
inline const QColor cardBackground = colors::grey50;
inline const QColor cardBorder = colors::grey300;

inline constexpr int bodySize = 15;
inline constexpr std::array<int, 6> headingSizes{20, 18, 16, 16, 16, 16};
inline constexpr int answerMaxWidth = 350;
inline constexpr int bubbleMinWidth = 50;
inline constexpr double bubbleMaxShare = 0.7; // of the window's width
inline constexpr int entrySpacing = 10;
inline constexpr int listTailRoom = 150;      // below the last entry, clear of the input area
inline constexpr int overlayCardWidth = 400;
inline constexpr double overlayCardHeightShare = 0.8; // of the window's height
inline constexpr int dialogRadius = 16;
inline constexpr int cardSpacing = 12;

// A colour at a share of its opacity, and as a style sheet value.
QColor at(QColor color, double opacity);
QString css(const QColor& color);
// A flat icon button of the light panel and its dialogs.
QToolButton* iconButton(common::icons::Glyph glyph, const QColor& color, const QString& tooltip, const QString& objectName,
                        int size = 18);

} // namespace vantorel::command::note_chat_style
