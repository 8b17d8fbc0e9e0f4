/*
 * Builds the update dialog and opens it without waiting; the accept button hands the page's
 * address to UrlLauncherService.
 */
#include "common/services/update_offer_prompt.h"

#include "common/services/url_launcher_service.h"
#include "common/widgets/app_dialog.h"

#include <QPushButton>
#include <QPointer>

namespace vantorel::common {

void showUpdateOfferPrompt(const platform::UpdateOffer& offer, QWidget* parent)
{
    auto* box = new AppDialog(parent, QStringLiteral("업데이트"));
    box->setObjectName(QStringLiteral("updateOfferPrompt"));
    box->setText(QStringLiteral("새 버전 %1을(를) 사용할 수 있습니다.\n지금 사용 중인 버전은 %2입니다. 다운로드 페이지를 열까요?")
                     .arg(offer.version, offer.currentVersion));
    box->addButton(QStringLiteral("나중에"), QStringLiteral("later"), AppDialog::Reject);
    QPushButton* open = box->addButton(QStringLiteral("다운로드 페이지 열기"), QStringLiteral("openDownloadPage"),
                                       AppDialog::Accept);
    // The click comes after this function has returned, so the handler holds its own copy of the
    // text, not a reference to `offer`.
    const QString page = offer.downloadPage.toString(QUrl::FullyEncoded);
    // The dialog's parent is the context, so a failure is shown by the window behind it.
    QObject::connect(open, &QPushButton::clicked, box, [page, box] { UrlLauncherService::launch(page, box->parentWidget()); });
    box->open();
}

} // namespace vantorel::common
