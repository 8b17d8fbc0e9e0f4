#include "app/tessaline.h"

#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/views/sign_in_state_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::app {

Tessaline::Tessaline(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), signInState_(new QLabel(this))
{
    setObjectName(QStringLiteral("Tessaline"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* title = new QLabel(QStringLiteral("Vantorel"), this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);

    signInState_->setObjectName(QStringLiteral("signInState"));
    signInState_->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(signInState_);
    layout->addStretch();

    const auto show = [this](const state::AsyncValue<std::optional<backend::User>>& value) {
        signInState_->setText(authentication::signInStateText(value));
    };
    show(container.watch(authentication::authStateProvider, this, show));
}

} // namespace vantorel::app
