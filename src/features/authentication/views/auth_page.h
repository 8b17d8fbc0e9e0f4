#pragma once

#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"

#include <QSize>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the authentication pages share: the light grey page with its centred
// white card, the small pieces of the card, and moving between pages through
// the window's router.
namespace vantorel::authentication::page {

// Turns `page` into a light grey page with a centred white card (corner
// radius 16, soft shadow) between the given sizes; the card's column layout
// is returned for the page's content.
QVBoxLayout* makeCard(QWidget* page, QSize minimum, QSize maximum);

QLabel* title(const QString& text, QWidget* parent, int pixelSize = 24);
QLabel* greyLine(const QString& text, QWidget* parent, int pixelSize = 14);
// A 250 wide underlined field (light blue underline with the focus).
QLineEdit* field(const QString& objectName, const QString& hint, QWidget* parent, bool hidden = false);
// The red text under a field. Its line is kept while empty, so that the
// card does not jump when a message comes or goes.
QLabel* fieldError(const QString& objectName, QWidget* parent);
void setFieldError(QLabel* label, const QString& text);
// A row "<question> <link> →"; the link button is returned.
QPushButton* linkRow(QVBoxLayout* column, const QString& question, const QString& linkText,
                     const QString& linkObjectName);
// A back arrow at the top left of the card.
QPushButton* backArrow(const QString& objectName, QWidget* parent);
// A small icon button inside `field` at its end (the text stops before it).
QPushButton* trailingButton(QLineEdit* field, const QString& objectName);
// An icon for a label in the cards, at `size` pixels.
QLabel* iconLabel(common::icons::Glyph glyph, int size, const QColor& color, QWidget* parent);

// Navigation through the router that shows `from` (nothing without one).
void go(QWidget* from, const QString& location);
void push(QWidget* from, QWidget* page);
// Closes the page pushed last (with none pushed, nothing happens).
void pop(QWidget* from);
// Closes every pushed page: back on the page the pushing began from.
void popToFirst(QWidget* from);
int pushedCount(QWidget* from);

// The message through the window's snack bar.
void snack(QWidget* context, const QString& message,
           common::SnackBarColor color = common::SnackBarColor::standard);

} // namespace vantorel::authentication::page
