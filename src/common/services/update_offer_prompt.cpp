#include "common/services/update_offer_prompt.h"

#include "common/services/url_launcher_service.h"

#include <QMessageBox>
#include <QPushButton>
#include <QPointer>

namespace vantorel::common {

void showUpdateOfferPrompt(const platform::UpdateOffer& offer, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("updateOfferPrompt"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("업데이트"));
    box->setText(QStringLiteral("새 버전 %1을(를) 사용할 수 있습니다.").arg(offer.version));
    box->setInformativeText(QStringLiteral("지금 사용 중인 버전은 %1입니다. 다운로드 페이지를 열까요?").arg(offer.currentVersion));
    QPushButton* open = box->addButton(QStringLiteral("다운로드 페이지 열기"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("openDownloadPage"));
    box->addButton(QStringLiteral("나중에"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("later"));
    const QString page = offer.downloadPage.toString(QUrl::FullyEncoded);
    QObject::connect(open, &QPushButton::clicked, box, [page, box] { UrlLauncherService::launch(page, box->parentWidget()); });
    box->open();
}

} // namespace vantorel::common
