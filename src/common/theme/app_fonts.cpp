/*
 * Registers font files with Qt, builds the family lists for text and for emoji, and finds the
 * emoji stretches in a string. Registration goes through addFontFace, whose results are kept by
 * path in one map that loadAppFonts also reads. The family lists are checked against the font
 * database at each call, so they reflect the faces known at that moment. The application object
 * must exist first, and as the map has no lock, registration belongs on one thread.
 */
#include "common/theme/app_fonts.h"

#include "core/log.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace vantorel::common {

namespace {

const QString bundledFontsDir = QStringLiteral(":/fonts");

// Latin and Hangul share this face; the emoji faces are tried after it, the
// second one being the one Windows ships.
const QStringList textFamilies{QStringLiteral("Noto Sans CJK KR")};
const QStringList emojiFamilies{QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};

QHash<QString, QStringList>& registered()
{
    static QHash<QString, QStringList> faces; // path -> families
    return faces;
}

} // namespace

QStringList addFontFace(const QString& path)
{
    auto& faces = registered();
    // A known path returns its stored families and does not reach the font database again.
    if (auto found = faces.constFind(path); found != faces.constEnd())
        return *found;
    const int id = QFontDatabase::addApplicationFont(path);
    // A failure is not stored, so a later call with the same path tries again.
    if (id < 0) {
        vlog::warn("[Fonts] Could not load font: ", path);
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    faces.insert(path, families);
    return families;
}

QStringList loadAppFonts()
{
    static bool loaded = false;
    if (!loaded) {
        // Set before the loop, so the folder is scanned once even if some faces fail to load.
        loaded = true;
        const QDir dir(bundledFontsDir);
        for (const QString& name : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                                                 QDir::Name))
            addFontFace(dir.filePath(name));
    }
    // Includes faces added outside the folder. The hash has no fixed order, so callers must not
    // rely on the order of the result.
    QStringList all;
    for (const QStringList& families : std::as_const(registered()))
        all += families;
    all.removeDuplicates();
    return all;
}

bool hasFontFamily(const QString& family)
{
    return QFontDatabase::hasFamily(family);
}

QStringList appFontFamilies()
{
    // Only faces that exist: a missing text face must not let an emoji face
    // become the face of all text. Without one, the system's own comes first.
    QStringList families;
    for (const QString& family : textFamilies)
        if (hasFontFamily(family))
            families << family;
    if (families.isEmpty())
        families << QGuiApplication::font().family();
    for (const QString& family : emojiFamilies)
        if (hasFontFamily(family))
            families << family;
    return families;
}

QFont appFont()
{
    QFont font = QGuiApplication::font();
    font.setFamilies(appFontFamilies());
    return font;
}

namespace {

constexpr char32_t presentationSelector = 0xFE0F;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

bool isPictograph(char32_t c)
{
    return c >= 0x1F000 && c <= 0x1FAFF;
}

// What belongs to the emoji before it: the selector, a keycap, skin tones, tags.
bool extendsEmoji(char32_t c)
{
    return c == presentationSelector || c == keycap || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// An unpaired surrogate comes back as its own value, which unitsOf counts as one unit, so a scan
// still moves on over broken text.
char32_t codePointAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

qsizetype unitsOf(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

} // namespace

// Positions and lengths are in UTF-16 units. In "A❤️" the heart at 1 is followed by the selector
// at 2, which gives the run {1, 2}.
QList<EmojiRun> emojiRuns(const QString& text)
{
    QList<EmojiRun> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = codePointAt(text, i);
        const qsizetype next = i + unitsOf(c);
        // Below the pictograph range only a selector directly after the character makes it an
        // emoji, so a plain digit stays text.
        const bool selected = next < text.size() && codePointAt(text, next) == presentationSelector;
        if (!isPictograph(c) && !selected) {
            i = next;
            continue;
        }
        qsizetype end = next;
        while (end < text.size()) {
            const char32_t e = codePointAt(text, end);
            if (extendsEmoji(e)) {
                end += unitsOf(e);
            } else if (e == zeroWidthJoiner && end + 1 < text.size()) {
                // Whatever follows the joiner is taken whole, even a character that would not
                // start a run itself. Two pictographs with a joiner between them take 2 + 1 + 2 =
                // 5 units.
                end += 1;
                end += unitsOf(codePointAt(text, end)); // the joined emoji
            } else {
                break;
            }
        }
        // Touching emoji become one run: "🆓🆓" gives {0, 4}, not two runs of 2.
        if (!runs.isEmpty() && runs.last().start + runs.last().length == i)
            runs.last().length = end - runs.last().start;
        else
            runs.append({i, end - i});
        i = end;
    }
    return runs;
}

QStringList emojiRunFamilies(const QFont& textFont)
{
    QStringList families;
    for (const QString& family : emojiFamilies)
        if (hasFontFamily(family))
            families << family;
    families += textFont.families().isEmpty() ? QStringList{textFont.family()} : textFont.families();
    // Keeps the first of each name, so emoji faces also listed in the text font stay in front of
    // the text face.
    families.removeDuplicates();
    return families;
}

} // namespace vantorel::common
