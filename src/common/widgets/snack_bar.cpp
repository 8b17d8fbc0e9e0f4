/*
 * Shows a timed message strip over its parent widget. showMessage() restyles and fills the one
 * bar, places it, raises it and starts the timer that hides it. Placement is worked out from the
 * host's size and the marked bars inside it, and is repeated when the host resizes. The free
 * functions look up a host for a context widget and hand the message to it.
 */
#include "common/widgets/snack_bar.h"

#include "common/theme/app_theme.h"
#include "core/log.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace vantorel::common {

namespace {
constexpr int sideMargin = 24;
constexpr int bottomMargin = 24;
constexpr int maxWidth = 640;
// Dynamic property through which keepSnackBarsAbove() tells bottomClearance() which widgets to
// stay clear of.
const char* const keepAboveProperty = "vantorelKeepSnackBarsAbove";
} // namespace

QColor snackBarBackground(SnackBarColor color)
{
    switch (color) {
    case SnackBarColor::green:
        return themecolors::green;
    case SnackBarColor::orange:
        return themecolors::orange;
    case SnackBarColor::blue:
        return themecolors::blue;
    case SnackBarColor::red:
        return themecolors::red;
    case SnackBarColor::standard:
        // Leaves the switch for the grey below.
        break;
    }
    return themecolors::snackBarGrey;
}

SnackBar::SnackBar(QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), action_(new QPushButton(this)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    text_->setObjectName(QStringLiteral("snackBarText"));
    text_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(text_, 1);
    action_->setObjectName(QStringLiteral("snackBarAction"));
    action_->setCursor(Qt::PointingHandCursor);
    action_->setFlat(true);
    action_->hide();
    layout->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, [this] {
        // The callback is copied and the bar hidden before it runs, because the action may show a
        // new message on this same bar: that replaces onAction_, and a later hide() would take the
        // new message away.
        const std::function<void()> run = onAction_;
        hide();
        if (run)
            run();
    });
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    // The parent must not be null: it is used here, and again for every placement.
    parent->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString& message, std::chrono::milliseconds duration, SnackBarColor color,
                           std::optional<SnackBarAction> action)
{
    color_ = color;
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 4px; }"
                                 "#snackBarText { color: white; background: transparent; }"
                                 "#snackBarAction { color: white; background: transparent; border: none; "
                                 "font-weight: bold; padding: 0 4px; }")
                      .arg(snackBarBackground(color).name()));
    text_->setText(message);
    onAction_ = action ? action->onPressed : std::function<void()>();
    action_->setText(action ? action->label : QString());
    action_->setVisible(action.has_value());
    // Comes after the text and the button are set, since the height depends on both.
    place();
    show();
    raise();
    // Starting again discards the time left from the previous message, so the new one gets its
    // full duration.
    timer_->start(duration);
}

QString SnackBar::message() const
{
    return isVisible() ? text_->text() : QString();
}

// A hidden bar is not moved on a resize, as showMessage() places it afresh.
bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    // After the host's layout has run, so that a bottom bar that appears or
    // goes with the new width is taken into account.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        QMetaObject::invokeMethod(this, &SnackBar::place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// The distance from the host's bottom edge up to the top of the highest marked bar: in a host 800
// high, a bar starting at y = 744 gives 56. Without such a bar it is 0.
int SnackBar::bottomClearance() const
{
    const QWidget* host = parentWidget();
    int clearance = 0;
    for (const QWidget* bar : host->findChildren<QWidget*>()) {
        // isVisibleTo() leaves the host's own visibility out, so the answer also holds before the
        // window is shown.
        if (bar->property(keepAboveProperty).toBool() && bar->isVisibleTo(host))
            clearance = qMax(clearance, host->height() - bar->mapTo(host, QPoint(0, 0)).y());
    }
    return clearance;
}

void SnackBar::place()
{
    const QWidget* host = parentWidget();
    // A host 1000 wide gives the full 640, one 400 wide gives 400 - 48 = 352.
    const int width = qMin(maxWidth, host->width() - 2 * sideMargin);
    const int wrapped = layout()->heightForWidth(width);
    // heightForWidth() is not positive when nothing in the layout wraps; the size hint is used
    // then.
    const int height = qMax(48, wrapped > 0 ? wrapped : sizeHint().height());
    // With a host of 1000x800, a clearance of 56 and a bar of 640x48, the bar lands at x = 180, y
    // = 800 - 56 - 48 - 24 = 672.
    setGeometry((host->width() - width) / 2, host->height() - bottomClearance() - height - bottomMargin, width,
                height);
}

void keepSnackBarsAbove(QWidget* bar)
{
    bar->setProperty(keepAboveProperty, true);
}

void showSnackBar(QWidget* context, const QString& message, std::chrono::milliseconds duration)
{
    showSnackBar(context, message, SnackBarColor::standard, duration);
}

void showSnackBar(QWidget* context, const QString& message, SnackBarColor color, std::chrono::milliseconds duration)
{
    if (SnackBarHost* host = findSnackBarHost(context)) {
        host->showSnackBar(message, duration, color);
        return;
    }
    vlog::info("[SnackBar] ", message);
}

} // namespace vantorel::common
