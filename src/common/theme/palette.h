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


// ---- Spaces, chat, mentions and notices ----


// ---- Calendar, board, accounts and profiles, settings ----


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


} // namespace vantorel::common::palette
