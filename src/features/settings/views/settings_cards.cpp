/*
 * Builds the two kinds of card the settings page is made of, one that folds open and one that acts
 * as a button. Both take their look from styleSettingsCard(), which derives its style rule from
 * the card's own class name. A folding section keeps no flag for its state: whether the body
 * widget is hidden is the state, and setExpanded() changes it together with the arrow. Clicks
 * reach the section through an event filter on its header, while a row handles mouse and keys
 * itself and reports both as clicked().
 */
#include "features/settings/views/settings_cards.h"

#include "common/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {
constexpr int iconSize = 22;

QLabel* glyphLabel(icons::Glyph glyph, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    icons::setLabelIcon(label, glyph, size, color);
    return label;
}
} // namespace

// Qt style sheets write a namespaced class with "--" for "::", so vantorel::settings::SettingsRow
// is matched as vantorel--settings--SettingsRow. className() gives the real subclass only when
// that class has Q_OBJECT.
void styleSettingsCard(QFrame* card)
{
    card->setAttribute(Qt::WA_StyledBackground);
    // By class, so a card keeps its look whatever object name it is given.
    const QString selector = QString::fromLatin1(card->metaObject()->className()).replace(QStringLiteral("::"), QStringLiteral("--"));
    card->setStyleSheet(QStringLiteral("%1 { background: %2; border-radius: 8px; }").arg(selector, colors::bar.name()));
}

ExpandableSection::ExpandableSection(icons::Glyph icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("expandableSection"));
    styleSettingsCard(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    header_->installEventFilter(this);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    line->addWidget(glyphLabel(icon, iconSize, colors::grey700, header_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(title, header_);
    name->setObjectName(QStringLiteral("sectionTitle"));
    name->setStyleSheet(QStringLiteral("font-size: 16px;"));
    texts->addWidget(name);
    subtitle_ = new QLabel(subtitle, header_);
    subtitle_->setObjectName(QStringLiteral("sectionSubtitle"));
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);
    arrow_ = new QLabel(header_);
    line->addWidget(arrow_);
    column->addWidget(header_);

    bodyWidget_ = new QWidget(this);
    bodyWidget_->setObjectName(QStringLiteral("sectionBody"));
    bodyLayout_ = new QVBoxLayout(bodyWidget_);
    bodyLayout_->setContentsMargins(16, 0, 16, 16);
    bodyLayout_->setSpacing(8);
    column->addWidget(bodyWidget_);
    // Needs arrow_ and bodyWidget_ to exist already; it hides the body and also gives the arrow
    // its first icon.
    setExpanded(false);
}

QString ExpandableSection::subtitle() const { return subtitle_->text(); }

// An empty text hides the line so that it takes no room in the header. An invalid colour, which is
// what the default argument gives, means grey600.
void ExpandableSection::setSubtitle(const QString& text, const QColor& color)
{
    subtitle_->setText(text);
    subtitle_->setVisible(!text.isEmpty());
    subtitle_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;")
                                 .arg((color.isValid() ? color : colors::grey600).name()));
}

// Asks isHidden() and not isVisible(), because isVisible() is also false for an open body while
// the page around it is not shown.
bool ExpandableSection::isExpanded() const { return !bodyWidget_->isHidden(); }

void ExpandableSection::setExpanded(bool expanded)
{
    bodyWidget_->setHidden(!expanded);
    icons::setLabelIcon(arrow_, expanded ? icons::material::expandLess : icons::material::expandMore, iconSize,
                        colors::grey700);
}

// Only a left-button release on the header toggles the section, and returning true ends that event
// here. Everything else goes on to QFrame.
bool ExpandableSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setExpanded(!isExpanded());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

SettingsRow::SettingsRow(icons::Glyph icon, const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsRow"));
    styleSettingsCard(this);
    setCursor(Qt::PointingHandCursor);
    // The row can be reached with the Tab key, which keyPressEvent() relies on; a mouse click does
    // not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(16);
    line->addWidget(glyphLabel(icon, iconSize, colors::grey700, this));
    auto* name = new QLabel(title, this);
    name->setObjectName(QStringLiteral("rowTitle"));
    name->setStyleSheet(QStringLiteral("font-size: 16px;"));
    line->addWidget(name, 1);
    line->addWidget(glyphLabel(icons::material::chevronRight, iconSize, colors::grey600, this));
}

// The release counts only inside the row, so pressing and then dragging off it before letting go
// cancels the click.
void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

// Key_Return is the main key and Key_Enter the one on the keypad. Other keys go to QFrame, so that
// they can still travel on to the parent.
void SettingsRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        QFrame::keyPressEvent(event);
}

} // namespace vantorel::settings
