#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

namespace vantorel::common::icons {

// Icons come from the bundled icon fonts (assets/fonts), never from Unicode
// symbols of the text face: the Material icon font for the toolkit's icons
// and Font Awesome Free (solid and regular styles) for the glyphs the screens
// name by code point.
//
//   button->setIcon(icons::icon(icons::material::send, Qt::white));
//   button->setIconSize({20, 20});
//   label->setPixmap(icons::pixmap(icons::fa::codeMerge, 16, blue, label->devicePixelRatioF()));
//   icons::setLabelIcon(label, icons::material::error, 20, red);
//
// A glyph missing below is added as a named constant with its code point
// (Material: the names of the font's codepoint list; Font Awesome: the code
// points of its icon list) and to the glyph table of tests/common/app_icons_test.cpp.

enum class IconFont { material, faSolid, faRegular };

struct Glyph {
    IconFont font;
    char32_t codePoint;
};

namespace material {
inline constexpr Glyph accountTree{IconFont::material, 0xe97a};
inline constexpr Glyph add{IconFont::material, 0xe145};
inline constexpr Glyph arrowBack{IconFont::material, 0xe5c4};
inline constexpr Glyph arrowDropDown{IconFont::material, 0xe5c5};
inline constexpr Glyph arrowForward{IconFont::material, 0xe5c8};
inline constexpr Glyph autoMode{IconFont::material, 0xec20};
inline constexpr Glyph calendarMonth{IconFont::material, 0xebcc};
inline constexpr Glyph cancel{IconFont::material, 0xe5c9};
inline constexpr Glyph chat{IconFont::material, 0xe0b7};
inline constexpr Glyph check{IconFont::material, 0xe5ca};
inline constexpr Glyph checkCircle{IconFont::material, 0xe86c};
inline constexpr Glyph checkCircleOutline{IconFont::material, 0xe92d};
inline constexpr Glyph chevronLeft{IconFont::material, 0xe5cb};
inline constexpr Glyph chevronRight{IconFont::material, 0xe5cc};
inline constexpr Glyph clear{IconFont::material, 0xe14c};
inline constexpr Glyph close{IconFont::material, 0xe5cd};
inline constexpr Glyph code{IconFont::material, 0xe86f};
inline constexpr Glyph contentCopy{IconFont::material, 0xe14d};
inline constexpr Glyph chatBubbleOutline{IconFont::material, 0xe0cb};
inline constexpr Glyph checklist{IconFont::material, 0xe6b1};
inline constexpr Glyph dashboard{IconFont::material, 0xe871};
inline constexpr Glyph doneAll{IconFont::material, 0xe877};
inline constexpr Glyph dragHandle{IconFont::material, 0xe25d};
inline constexpr Glyph favorite{IconFont::material, 0xe87d};
inline constexpr Glyph favoriteBorder{IconFont::material, 0xe87e};
inline constexpr Glyph formatBold{IconFont::material, 0xe238};
inline constexpr Glyph formatItalic{IconFont::material, 0xe23f};
inline constexpr Glyph formatListBulleted{IconFont::material, 0xe241};
inline constexpr Glyph formatListNumbered{IconFont::material, 0xe242};
inline constexpr Glyph formatQuote{IconFont::material, 0xe244};
inline constexpr Glyph formatUnderlined{IconFont::material, 0xe249};
inline constexpr Glyph image{IconFont::material, 0xe3f4};
inline constexpr Glyph mergeType{IconFont::material, 0xe252};
inline constexpr Glyph reply{IconFont::material, 0xe15e};
inline constexpr Glyph share{IconFont::material, 0xe80d};
inline constexpr Glyph arrowCircleUp{IconFont::material, 0xf182};
inline constexpr Glyph comment{IconFont::material, 0xe0b9};
inline constexpr Glyph deleteIcon{IconFont::material, 0xe872};
inline constexpr Glyph description{IconFont::material, 0xe873};
inline constexpr Glyph desktopWindows{IconFont::material, 0xe30c};
inline constexpr Glyph edit{IconFont::material, 0xe3c9};
inline constexpr Glyph editNote{IconFont::material, 0xe745};
inline constexpr Glyph email{IconFont::material, 0xe0be};
inline constexpr Glyph error{IconFont::material, 0xe000};
inline constexpr Glyph errorOutline{IconFont::material, 0xe001};
inline constexpr Glyph exitToApp{IconFont::material, 0xe879};
inline constexpr Glyph expandLess{IconFont::material, 0xe5ce};
inline constexpr Glyph expandMore{IconFont::material, 0xe5cf};
inline constexpr Glyph filterList{IconFont::material, 0xe152};
inline constexpr Glyph folder{IconFont::material, 0xe2c7};
inline constexpr Glyph help{IconFont::material, 0xe887};
inline constexpr Glyph helpOutline{IconFont::material, 0xe8fd};
inline constexpr Glyph history{IconFont::material, 0xe889};
inline constexpr Glyph info{IconFont::material, 0xe88e};
inline constexpr Glyph link{IconFont::material, 0xe157};
inline constexpr Glyph linkOff{IconFont::material, 0xe16f};
inline constexpr Glyph language{IconFont::material, 0xe894};
inline constexpr Glyph lock{IconFont::material, 0xe897};
inline constexpr Glyph logout{IconFont::material, 0xe9ba};
inline constexpr Glyph markEmailUnread{IconFont::material, 0xf18a};
inline constexpr Glyph menu{IconFont::material, 0xe5d2};
inline constexpr Glyph menuBook{IconFont::material, 0xea19};
inline constexpr Glyph moreVert{IconFont::material, 0xe5d4};
inline constexpr Glyph note{IconFont::material, 0xe06f};
inline constexpr Glyph openInNew{IconFont::material, 0xe89e};
inline constexpr Glyph notifications{IconFont::material, 0xe7f4};
inline constexpr Glyph pendingActions{IconFont::material, 0xf1bb};
inline constexpr Glyph notificationsActive{IconFont::material, 0xe7f7};
inline constexpr Glyph event{IconFont::material, 0xe878};
inline constexpr Glyph locationOn{IconFont::material, 0xe0c8};
inline constexpr Glyph schedule{IconFont::material, 0xe8b5};
inline constexpr Glyph people{IconFont::material, 0xe7fb};
inline constexpr Glyph person{IconFont::material, 0xe7fd};
inline constexpr Glyph personOff{IconFont::material, 0xe510};
inline constexpr Glyph personAdd{IconFont::material, 0xe7fe};
inline constexpr Glyph pictureAsPdf{IconFont::material, 0xe415};
inline constexpr Glyph publicIcon{IconFont::material, 0xe80b};
inline constexpr Glyph refresh{IconFont::material, 0xe5d5};
inline constexpr Glyph save{IconFont::material, 0xe161};
inline constexpr Glyph search{IconFont::material, 0xe8b6};
inline constexpr Glyph send{IconFont::material, 0xe163};
inline constexpr Glyph settings{IconFont::material, 0xe8b8};
inline constexpr Glyph tag{IconFont::material, 0xe9ef};
inline constexpr Glyph task{IconFont::material, 0xf075};
inline constexpr Glyph taskAlt{IconFont::material, 0xe2e6};
inline constexpr Glyph thumbUp{IconFont::material, 0xe8dc};
inline constexpr Glyph thumbUpOffAlt{IconFont::material, 0xe9f3};
inline constexpr Glyph tune{IconFont::material, 0xe429};
inline constexpr Glyph upload{IconFont::material, 0xf09b};
inline constexpr Glyph verticalSplit{IconFont::material, 0xe949};
inline constexpr Glyph visibility{IconFont::material, 0xe8f4};
inline constexpr Glyph visibilityOff{IconFont::material, 0xe8f5};
inline constexpr Glyph warning{IconFont::material, 0xe002};
inline constexpr Glyph zoomIn{IconFont::material, 0xe8ff};
inline constexpr Glyph zoomOut{IconFont::material, 0xe900};
inline constexpr Glyph brokenImage{IconFont::material, 0xe3ad};
inline constexpr Glyph folderOpen{IconFont::material, 0xe2c8};
inline constexpr Glyph groups{IconFont::material, 0xf233};
inline constexpr Glyph inbox{IconFont::material, 0xe156};
inline constexpr Glyph insertDriveFile{IconFont::material, 0xe24d};
inline constexpr Glyph noteAdd{IconFont::material, 0xe89c};
inline constexpr Glyph playCircle{IconFont::material, 0xe038};
inline constexpr Glyph radioButtonUnchecked{IconFont::material, 0xe836};
inline constexpr Glyph slideshow{IconFont::material, 0xe41b};
inline constexpr Glyph smartDisplay{IconFont::material, 0xf06a};
inline constexpr Glyph tableChart{IconFont::material, 0xe265};
inline constexpr Glyph uploadFile{IconFont::material, 0xe9fc};
inline constexpr Glyph arrowDownward{IconFont::material, 0xe5db};
inline constexpr Glyph arrowUpward{IconFont::material, 0xe5d8};
inline constexpr Glyph cloudUpload{IconFont::material, 0xe2c3};
inline constexpr Glyph hourglassEmpty{IconFont::material, 0xe88b};
inline constexpr Glyph psychology{IconFont::material, 0xea4a};
inline constexpr Glyph storage{IconFont::material, 0xe1db};
inline constexpr Glyph textFields{IconFont::material, 0xe262};
// The note editor's tools.
inline constexpr Glyph title{IconFont::material, 0xe264};
inline constexpr Glyph horizontalRule{IconFont::material, 0xf108};
inline constexpr Glyph web{IconFont::material, 0xe051};
inline constexpr Glyph listBulleted{IconFont::material, 0xe241};
inline constexpr Glyph listNumbered{IconFont::material, 0xe242};
inline constexpr Glyph checkBox{IconFont::material, 0xe834};
inline constexpr Glyph alignLeft{IconFont::material, 0xe236};
inline constexpr Glyph alignCenter{IconFont::material, 0xe234};
inline constexpr Glyph alignRight{IconFont::material, 0xe237};
inline constexpr Glyph alignJustify{IconFont::material, 0xe235};
inline constexpr Glyph dragIndicator{IconFont::material, 0xe945};
inline constexpr Glyph remove{IconFont::material, 0xe15b};
inline constexpr Glyph viewColumn{IconFont::material, 0xe8ec};
inline constexpr Glyph viewWeek{IconFont::material, 0xe8f3};
inline constexpr Glyph speakerNotesOff{IconFont::material, 0xe92a};
// The command screen's room sidebar.
inline constexpr Glyph star{IconFont::material, 0xe838};
inline constexpr Glyph starBorder{IconFont::material, 0xe83a};
} // namespace material

namespace fa {
inline constexpr Glyph codeMerge{IconFont::faSolid, 0xf387};
inline constexpr Glyph codeFork{IconFont::faSolid, 0xe13b};
inline constexpr Glyph terminal{IconFont::faSolid, 0xf120};
inline constexpr Glyph paintbrush{IconFont::faSolid, 0xf1fc};
inline constexpr Glyph fileLines{IconFont::faRegular, 0xf15c};
inline constexpr Glyph filePdf{IconFont::faRegular, 0xf1c1};
} // namespace fa

// The icon font of `font` at a pixel size; the bundled fonts are loaded on first use.
QFont iconFont(IconFont font, int pixelSize);

// Whether the glyph exists in its font.
bool hasGlyph(Glyph glyph);

// The glyph as text, for a label set in iconFont().
QString glyphText(Glyph glyph);

// The glyph painted centred in a square of `size` device-independent pixels;
// pass the target widget's devicePixelRatioF() for a sharp result on high-DPI screens.
QPixmap pixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// An icon that paints the glyph at whatever size and pixel ratio it is asked for.
// Disabled icons use `disabledColor`, or `color` at 38 % when it is not given.
QIcon icon(Glyph glyph, const QColor& color, const QColor& disabledColor = QColor());

// Shows the glyph in `label` at `size` pixels, sharp at the label's pixel ratio,
// and fixes the label to that square.
void setLabelIcon(QLabel* label, Glyph glyph, int size, const QColor& color);

} // namespace vantorel::common::icons
