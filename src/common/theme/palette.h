#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QRgb>
#include <array>

// The colours of the views, named by the role they play. The shades come from
// themecolors (Material's table); a role that needs a value of its own gives it
// here, once. Views take every colour from here or from themecolors: no view
// writes a colour literal of its own.
namespace vantorel::common::palette {

// ---- Shared by every screen ----


// ---- Notes, canvases, PDFs ----

// Text on the notes' light pages: black at 87 % and at 54 %.
inline const QColor notesPrimaryText(0, 0, 0, 222);
inline const QColor notesSecondaryText(0, 0, 0, 138);
// The notes' dark panels (search, member picker, merge request form), the
// fields and cards on them, and the chips on those.
inline const QColor notesDarkPanel(0x30, 0x30, 0x30);
inline const QColor notesDarkField(0x3A, 0x3A, 0x3A);
inline const QColor notesDarkChip(0x50, 0x50, 0x50);
// The note search panel: its shadow, the rule between results and the resize grip.
inline const QColor notesSearchShadow(0, 0, 0, 90);
inline const QColor notesSearchDivider(0x44, 0x44, 0x44);
inline const QColor notesSearchGrip(255, 255, 255, 102);
// The selected row of the item search list.
inline const QColor notesItemSelected(255, 255, 255, 30);
// The selection toolbar's shadow.
inline const QColor notesToolbarShadow(0, 0, 0, 51);
// The dark tab bar and its current tab (the light bar uses the theme's greys).
inline const QColor notesTabBarDark(0x2D, 0x2D, 0x2D);
inline const QColor notesTabBarDarkCurrent(0x1E, 0x1E, 0x1E);
// The preview's tip button and the donation dialog's button.
inline const QColor notesTipButton(0x64, 0x6B, 0xF3);
inline const QColor donationButton(0x5F, 0x7F, 0xFF);
// The merge request list: the dim layer under the user panel, the panel's
// shadow and the selected user (light blue 50).
inline const QColor mergeUserDim(0, 0, 0, 26);
inline const QColor mergeUserShadow(0, 0, 0, 60);
inline const QColor mergeUserSelected(0xE1, 0xF5, 0xFE);
// The graph view: its page, bars and panels, the filter panel's shadow, the
// switch track when off, the hover card and the texts beside the white ones.
inline const QColor graphPage(0x1A, 0x1A, 0x1A);
inline const QColor graphPanel(0x2A, 0x2A, 0x2A);
inline const QColor graphPanelShadow(0, 0, 0, 120);
inline const QColor graphSwitchOff(0x4A, 0x4A, 0x4A);
inline const QColor graphHoverCard(0x21, 0x21, 0x21, 200);
inline const QColor graphMutedText(255, 255, 255, 178);
// The graph's tag panel: the panel, its toggle and an unselected row (and the search field).
inline const QColor tagPanel(0, 0, 0, 230);
inline const QColor tagToggle(0, 0, 0, 178);
inline const QColor tagRow(0, 0, 0, 51);
// Colours of tags missing from the colour map, by the tag's index in the graph.
inline constexpr std::array<QRgb, 10> graphTagColors{0xFF90CAF9, 0xFFCE93D8, 0xFFA5D6A7, 0xFFFFCC80, 0xFFFFF59D,
                                                     0xFF448AFF, 0xFFEF9A9A, 0xFFF48FB1, 0xFFB0BEC5, 0xFFFFAB91};

// The notes screen: its dark sidebar and drawer, the tree's rows and marks.
inline const QColor notesSidebar = QColor(0, 0, 0, 0xCF);          // translucent black
inline const QColor notesRowHover = QColor(255, 255, 255, 0x18);
// The sidebar row of the open canvas or PDF: blue grey 700.
inline const QColor notesRowSelected = QColor(0x45, 0x5A, 0x64);
inline const QColor notesControlHover = QColor(255, 255, 255, 30); // white at 12 %
inline const QColor notesGraphEntryRule = QColor(255, 255, 255, 38); // white at 15 %
inline const QColor notesMenuHover = QColor(255, 255, 255, 25);    // white at 10 %
inline const QColor notesLoadError = QColor(0xFF, 0x8A, 0x80);     // red A100 on the dark sidebar
inline const QColor notesFolderIcon = QColor(0xFF, 0xCA, 0x28);    // amber 400
inline const QColor notesDrawerScrim = QColor(0, 0, 0, 0x55);
inline const QColor notesSheetScrim = QColor(0, 0, 0, 0x8A);     // behind the chat bottom sheet

// ---- Spaces, chat, mentions and notices ----
// The dark knowledge-space dialogs, screens and side panel: the dialog itself,
// the cards on it, its input fields and chips, and its dividers.
inline const QColor spaceBackground = QColor(0x1E, 0x1E, 0x1E);
inline const QColor spaceSurface = QColor(0x2C, 0x2C, 0x2E);
inline const QColor spaceField = QColor(0x3A, 0x3A, 0x3C);
inline const QColor spaceLine = QColor(0x48, 0x48, 0x4A);
// Tooltips on the dark space views.
inline const QColor spaceTooltip = themecolors::grey800;
// The command screen: its sidebar (black at 81 %), the sidebar's divider, the
// veil behind its overlays (black at 50 %), the floating input box and its chips.
inline const QColor commandSidebar = QColor(0, 0, 0, 0xCF);
inline const QColor commandDivider = themecolors::grey800;
inline const QColor commandOverlayVeil = QColor(0, 0, 0, 0x80);
inline const QColor commandDrawerScrim = QColor(0, 0, 0, 0x8A);  // behind the drawers
inline const QColor commandInputBox = QColor(0xE1, 0xF5, 0xFE);  // light blue 50
inline const QColor commandChip = QColor(0xB3, 0xE5, 0xFC);      // light blue 100
inline const QColor commandModelBox = themecolors::grey800;
// The command screen's room sidebar: the star of a saved room (amber), a
// ticked room's tint (light blue at 16 %), the options menu's box and shadow.
inline const QColor commandSavedStar = QColor(0xFF, 0xC1, 0x07);
inline const QColor commandTickedRoom = QColor(0x03, 0xA9, 0xF4, 40);
inline const QColor commandRoomHover = QColor(255, 255, 255, 20);
inline const QColor commandMenu = QColor(0x30, 0x30, 0x30);
inline const QColor commandMenuShadow = QColor(0, 0, 0, 90);
// The command screen's answers: the thinking box (grey at 10 %, its border at
// 30 %), the question card, near-black answer text, link pills.
inline const QColor commandThinkingFill = QColor(0x9E, 0x9E, 0x9E, 26);
inline const QColor commandThinkingBorder = QColor(0x9E, 0x9E, 0x9E, 77);
inline const QColor commandQuestionCard = themecolors::grey200;
inline const QColor commandAnswerText = QColor(0x1A, 0x1A, 0x1A);
inline const QColor commandLinkPill = themecolors::grey200;
inline const QColor commandLinkPillText = themecolors::grey600;

// ---- Calendar, board, accounts and profiles, settings ----

// Shadows and veils: black (or white) at a share of opacity.
inline const QColor softShadow = QColor(0, 0, 0, 40);          // the sign-in cards, the user search field
inline const QColor raisedShadow = QColor(0, 0, 0, 90);        // the tasks panel over a narrow calendar
inline const QColor dragShadow = QColor(0, 0, 0, 14);          // each ring of a dragged todo's shadow
inline const QColor searchVeil = QColor(0, 0, 0, 128);         // behind the calendar's user search
inline const QColor mutedInk = QColor(0, 0, 0, 138);           // an unselected tab of the projects panel
inline const QColor entryDimText = QColor(255, 255, 255, 178); // an appointment's times on its colour

// The calendar's grid and cells.
inline const QColor calendarLine = themecolors::grey300;
inline const QColor calendarWeekend = themecolors::bar;
inline const QColor calendarHeaderText = themecolors::grey700;
inline const QColor calendarText = themecolors::grey900;
inline const QColor calendarOtherMonth = themecolors::grey400;
inline const QColor calendarMoreText = themecolors::grey600;         // "+2" in a full month cell
inline const QColor calendarHover = QColor(0x21, 0x96, 0xF3, 40);   // blue at 16 %
inline const QColor calendarToday = QColor(0x15, 0x65, 0xC0);       // blue 800: today's day in a month cell
inline const QColor appointmentDetailsBox = themecolors::grey50;

// The projects panel, its cards and dialogs, and the tasks window.
inline const QColor projectsPanel = themecolors::bar;
inline const QColor projectsHeader = themecolors::grey200;
inline const QColor projectCard = QColor(0xEB, 0xEB, 0xEB);
inline const QColor projectCardBorder = QColor(0xDA, 0xDA, 0xDA);   // also the completed tab's cards
inline const QColor compactBorder = QColor(0xD1, 0xD1, 0xD1);
inline const QColor todoHighlight = QColor(0xE3, 0xF2, 0xFD);       // blue 50: a dragged todo, today's cell
inline const QColor avatarGround = themecolors::grey300;
inline const QColor avatarLightBlue = QColor(0xBB, 0xDE, 0xFB);     // blue 100
inline const QColor followButton = themecolors::blue300;            // "Follow", "다음", "생성"
inline const QColor todoText = QColor(0x1D, 0x1D, 0x1F);
inline const QColor tasksWindow = QColor(0xF5, 0xF5, 0xF7);

// The sign-in pages and the profile editor.
inline const QColor authAccent = themecolors::lightBlue;            // buttons, links, the focused underline
inline const QColor authAccentDisabled = QColor(0x81, 0xD4, 0xFA); // light blue 200
inline const QColor authUnderline = themecolors::grey;
inline const QColor authHint = themecolors::grey600;
inline const QColor authFaintHint = themecolors::grey400;
inline const QColor authErrorBox = themecolors::red50;

// The settings page: its dark dialogs (customer support, account deletion) and
// the support address's box; the merge request badges of "내가 쓴 글 목록".
inline const QColor settingsSupportDialog = themecolors::grey800;
inline const QColor settingsSupportBox = QColor(0x30, 0x30, 0x30);
inline const QColor settingsBadgeOpen = QColor(0x21, 0x96, 0xF3, 230);   // blue at 90 %
inline const QColor settingsBadgeMerged = QColor(0x4C, 0xAF, 0x50, 230); // green at 90 %
inline const QColor settingsBadgeOther = QColor(0xF4, 0x43, 0x36, 230);  // red at 90 %


// ---- Automation, navigation and the shared views ----
// The navigation shell: its dark rail and bottom bar, the account avatar.
inline const QColor navigationBar(0, 0, 0, 222);         // black at 87 %
inline const QColor navigationHover(255, 255, 255, 20);  // white at 8 %
inline const QColor navigationShadow(0, 0, 0, 60);
inline const QColor accountAvatar(0xC5, 0x34, 0xB9);
inline const QColor unreadBadge = themecolors::red;

// Dark dialogs and panels (web search, sources).
inline const QColor darkBackground(0x1C, 0x1C, 0x1E);
inline const QColor darkSurface(0x2C, 0x2C, 0x2E);
inline const QColor darkField(0x3A, 0x3A, 0x3C);
inline const QColor darkTableLine(0x5A, 0x5A, 0x5E);
inline const QColor darkCardHover(0x50, 0x50, 0x50);
inline const QColor darkMutedText(0xAE, 0xAE, 0xB2);
inline const QColor darkTooltip = themecolors::grey800;
inline const QColor darkScrollHandle(255, 255, 255, 71); // white at 28 %
inline const QColor placeholderText = themecolors::grey;
inline const QColor mindMapSwitchActive(0xE1, 0xF5, 0xFE); // light blue 50

// The automation workspace: node kinds, script owners, the code editor.
inline const QColor deepPurple(0x67, 0x3A, 0xB7);
inline const QColor blueGrey(0x60, 0x7D, 0x8B);
inline const QColor nodeShadow(0, 0, 0, 60);
inline const QColor codeBackground(0x1E, 0x1E, 0x1E);
inline const QColor codeSelection(0x3E, 0x44, 0x51);
inline const QColor codeOutputBackground(0x12, 0x12, 0x12);
inline const QColor codeErrorText(0xFF, 0x8A, 0x80); // red A100
inline const QColor codeText(0xAB, 0xB2, 0xBF);
inline const QColor codeKeyword(0xC6, 0x78, 0xDD);
inline const QColor codeBuiltin(0x56, 0xB6, 0xC2);
inline const QColor codeString(0x98, 0xC3, 0x79);
inline const QColor codeComment(0x5C, 0x63, 0x70);
inline const QColor codeNumber(0xD1, 0x9A, 0x66);
inline const QColor codeDecorator(0x61, 0xAF, 0xEF);
// A check box or radio button on the template save dialog's dark boxes:
// the box it is ticked in and the tick (or dot) that shows it is chosen.
inline const QColor darkBoxChoiceWell = themecolors::page;
inline const QColor darkBoxChoiceMark = themecolors::blue;

// Canvases and PDFs: the layers over a loading page, the viewer's marks.
inline const QColor loadingLayer(255, 255, 255, 242); // white at 95 %
inline const QColor statusBox(0, 0, 0, 222);          // black at 87 %
inline const QColor pdfHeaderShadow(0, 0, 0, 70);
inline const QColor pdfMatch(255, 235, 59, 110);        // yellow, see-through
inline const QColor pdfCurrentMatch(255, 152, 0, 170);  // orange, stronger
inline const QColor pdfSelection(33, 150, 243, 80);     // blue at 30 %

// The colours of tags, in the order their hash picks them.
inline constexpr std::array<QRgb, 10> tagColors{0xFF5F7FFF, 0xFF40DCA5, 0xFFFFB74D, 0xFFEA80FC, 0xFF64B5F6,
                                                0xFFFF8A80, 0xFFFFD54F, 0xFF81C784, 0xFF4DD0E1, 0xFFBA68C8};


// ---- The editor, the viewers and the shared widgets ----
// The note editor: its text, code lines, struck text, links, quotes, rules,
// checkboxes and the chip of an embed it does not know.
inline const QColor editorText = Qt::black;
inline const QColor editorCodeText(0x24, 0x29, 0x2E);
inline const QColor editorCodeBackground = themecolors::grey200;
inline const QColor editorCodeBorder = themecolors::grey300;
inline const QColor editorStruckText = themecolors::grey;
inline const QColor editorLink = themecolors::blue;
inline const QColor editorQuoteBar = themecolors::grey400;
inline const QColor editorRule = themecolors::grey400;
inline const QColor editorCheckbox = themecolors::lightBlue;
inline const QColor unknownEmbedChip = themecolors::grey200;
inline const QColor unknownEmbedChipText = themecolors::grey700;

// The read-only viewers and answers: their text, the boxes standing for a
// picture or an embed, and an embed shown as its text.
inline const QColor viewerText = themecolors::grey900;
inline const QColor placeholderBoxBorder(0xDD, 0xDD, 0xDD);
inline const QColor placeholderBoxText(0x88, 0x88, 0x88);
inline const QColor imagePlaceholderBox(0xF2, 0xF2, 0xF2);
inline const QColor embedPlaceholderBox = themecolors::grey200;
inline const QColor embedText = themecolors::blue600;

// An answer's Markdown: its links, inline code, the lines of tables and of
// the bars left of quotes, and a table's head row.
inline const QColor markdownLink(0x1A, 0x73, 0xE8);
inline const QColor markdownInlineCode = themecolors::grey200;
inline const QColor markdownLine(0xD0, 0xD7, 0xDE);
inline const QColor markdownTableHead(0xF6, 0xF8, 0xFA);

// Fenced code blocks: the frame, the fill, the header band and its language
// name and copy icon; the highlighter's comments, keywords, numbers (and the
// keys of JSON and YAML), tags, attributes and strings.
inline const QColor codeBlockBorder(0xE1, 0xE4, 0xE8);
inline const QColor codeBlockFill(0xF6, 0xF8, 0xFA);
inline const QColor codeBlockHeader(0xEA, 0xEE, 0xF2);
inline const QColor codeBlockLabel(0x57, 0x60, 0x6A);
inline const QColor highlightComment(0x6A, 0x73, 0x7D);
inline const QColor highlightKeyword(0xD7, 0x3A, 0x49);
inline const QColor highlightNumber(0x00, 0x5C, 0xC5);
inline const QColor highlightTag(0x22, 0x86, 0x3A);
inline const QColor highlightAttribute(0x6F, 0x42, 0xC1);
inline const QColor highlightString(0x03, 0x2F, 0x62);

// The text colour picker: its dark card, a tile without a fill and its
// border, and the empty bar under the toolbar's "A".
inline const QColor colorPickerCard(0x1F, 0x1F, 0x23);
inline const QColor colorPickerTile(0x2B, 0x2C, 0x30);
inline const QColor colorPickerTileBorder(255, 255, 255, 41);  // white at 16 %
inline const QColor colorPickerEmptyBar(255, 255, 255, 64);    // white at 25 %
inline const QColor colorPickerEmptyBarBorder(255, 255, 255, 77); // white at 30 %

// Dialogs: the veil over the window behind and the card's shadow; the
// shadow under a switch's thumb.
inline const QColor dialogBackdrop(0, 0, 0, 138); // black at 54 %
inline const QColor dialogShadow(0, 0, 0, 90);
inline const QColor switchThumbShadow(0, 0, 0, 40);

} // namespace vantorel::common::palette
