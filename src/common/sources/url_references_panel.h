#pragma once

#include "common/ai_services/chat_response.h"
#include "common/sources/reference_panel.h"

namespace vantorel::common {

// The side panel of the web pages an answer cited ("인용된 출처") and the
// search hits it looked at ("검색 결과"). A card opens its page in the browser.
class UrlReferencesPanel : public ReferencePanel {
    Q_OBJECT
public:
    UrlReferencesPanel(ai::ChatResponse response, std::function<void()> onClose, QWidget* parent = nullptr);

    // Whether a page gets a card: a title that is not "error" (in any case) and an address.
    static bool isShown(const ai::UrlInfo& page);
    // Opens the page's address; a refusal or failure is only logged.
    static void openPage(const QString& address);

private:
    void addSection(const QString& heading, const QList<ai::UrlInfo>& pages);
};

} // namespace vantorel::common
