#pragma once

#include "platform/updater/update_offer.h"

class QWidget;

namespace vantorel::common {

// Asks the user, without blocking, whether to open the page of a newer
// release; "다운로드 페이지 열기" opens it through the link launcher.
void showUpdateOfferPrompt(const platform::UpdateOffer& offer, QWidget* parent = nullptr);

} // namespace vantorel::common
