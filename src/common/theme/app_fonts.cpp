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
    if (auto found = faces.constFind(path); found != faces.constEnd())
        return *found;
    const int id = QFontDatabase::addApplicationFont(path);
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
        loaded = true;
        const QDir dir(bundledFontsDir);
        for (const QString& name : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                                                 QDir::Name))
            addFontFace(dir.filePath(name));
    }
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

} // namespace vantorel::common
