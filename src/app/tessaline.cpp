#include "app/tessaline.h"

#include "common/theme/app_theme.h"
#include "common/widgets/snack_bar.h"
#include "router/app_router.h"
#include "router/routes.h"

#include <QLocale>
#include <QVBoxLayout>

namespace vantorel::app {

Tessaline::Tessaline(state::ProviderContainer& container, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tessaline"));
    setWindowTitle(QStringLiteral("Vantorel"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setPalette(common::appPalette());
    setStyleSheet(common::appStyleSheet());

    router_ = new router::AppRouter(container, router::appRoutes(), {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router_);
    // Created last so that it floats over the pages.
    snackBar_ = new common::SnackBar(this);
}

void Tessaline::showSnackBar(const QString& message, std::chrono::milliseconds duration)
{
    snackBar_->showMessage(message, duration);
}

void Tessaline::showSnackBar(const QString& message, std::chrono::milliseconds duration, common::SnackBarColor color)
{
    snackBar_->showMessage(message, duration, color);
}

void Tessaline::showSnackBar(const QString& message, std::chrono::milliseconds duration, common::SnackBarColor color,
                             common::SnackBarAction action)
{
    snackBar_->showMessage(message, duration, color, std::move(action));
}

} // namespace vantorel::app
