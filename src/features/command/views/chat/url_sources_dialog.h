#pragma once

#include "common/ai_services/chat_response.h"
#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <functional>

namespace vantorel::command {

// "Web Search Sources" (500 by 600): the pages an answer cited ("📝 Referenced
// URLs") and the pages its search found ("🔍 Search Results"), one card each
// (title, or "Untitled"; snippet; site label). A card opens its address
// through `open` (openChatLink unless the view gives its own).
class UrlSourcesDialog : public common::AppDialog {
    Q_OBJECT
public:
    using Open = std::function<void(QWidget* context, const QString& url)>;

    UrlSourcesDialog(common::ai::ChatResponse response, QWidget* parent, Open open = {});

    // Opens the dialog over `parent` and completes when it closes.
    static QCoro::Task<> show(common::ai::ChatResponse response, QWidget* parent, Open open = {});

private:
    QWidget* urlCard(const common::ai::UrlInfo& page);

    Open open_;
};

} // namespace vantorel::command
