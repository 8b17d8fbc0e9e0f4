#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantorel::common {

// The application's fonts.
//
// Every face compiled in under ":/fonts" (the files of assets/fonts: the icon
// fonts today, a display face such as Caveat later) is registered once by
// loadAppFonts(); a face that arrives another way is added with addFontFace().
// Text is set in one family stack: Noto Sans CJK KR covers Latin and Hangul
// in one face, a colour emoji face follows for the emoji lines.

// Registers the bundled faces; later calls do nothing. Returns the families
// registered so far.
QStringList loadAppFonts();

// Registers one more face from a file or resource path and returns its
// family names (empty when the file cannot be read as a font). A face added
// twice is registered once.
QStringList addFontFace(const QString& path);

// Whether `family` is known, bundled or from the system.
bool hasFontFamily(const QString& family);

// The text families in fallback order: the Latin-and-Hangul face (the
// system's default face where it is not installed), then the emoji faces
// that are installed.
QStringList appFontFamilies();

// The application font: appFontFamilies() at the toolkit's default size.
QFont appFont();

// Emoji the text face would draw as plain text, since the toolkit takes each
// character from the first face that has it: a character asking for emoji
// presentation (followed by U+FE0F: "‼️", "❤️", "1️⃣") and the pictographs
// of U+1F000 and above ("🆓"), each with its joiners, modifiers and tags.
struct EmojiRun {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const EmojiRun&) const = default;
};
QList<EmojiRun> emojiRuns(const QString& text);

// The families an emoji run is set in: the installed emoji faces, then the
// families of `textFont` for what they lack.
QStringList emojiRunFamilies(const QFont& textFont);

} // namespace vantorel::common
