#include "common/widgets/snack_bar.h"

#include "common/services/snack_bar_host.h"
#include "core/log.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace vantorel::common {

namespace {
constexpr int sideMargin = 24;
constexpr int bottomMargin = 24;
constexpr int maxWidth = 640;
} // namespace

SnackBar::SnackBar(QWidget* parent) : QWidget(parent), text_(new QLabel(this)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#snackBar { background: #323232; border-radius: 4px; }"
                                 "#snackBarText { color: white; background: transparent; }"));
    text_->setObjectName(QStringLiteral("snackBarText"));
    text_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(text_);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    parent->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString& message, std::chrono::milliseconds duration)
{
    text_->setText(message);
    place();
    show();
    raise();
    timer_->start(duration);
}

QString SnackBar::message() const
{
    return isVisible() ? text_->text() : QString();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget* host = parentWidget();
    const int width = qMin(maxWidth, host->width() - 2 * sideMargin);
    const int height = qMax(48, layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height());
    setGeometry((host->width() - width) / 2, host->height() - height - bottomMargin, width, height);
}

void showSnackBar(QWidget* context, const QString& message, std::chrono::milliseconds duration)
{
    if (SnackBarHost* host = findSnackBarHost(context)) {
        host->showSnackBar(message, duration);
        return;
    }
    vlog::info("[SnackBar] ", message);
}

} // namespace vantorel::common
