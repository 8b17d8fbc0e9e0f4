/*
 * Turns the web search dialog into one awaitable call that gives back the chosen results.
 */
#include "features/command/views/widgets/web_source_search.h"

#include "common/web_search/web_search_dialog.h"

#include <QPointer>

namespace vantorel::command {

QCoro::Task<QList<common::web::WebSearchResult>> chooseWebSources(state::ProviderContainer& container, QWidget* parent)
{
    auto* dialog = new common::WebSearchDialog(container, parent);
    const QPointer<common::WebSearchDialog> guard(dialog);
    QList<common::web::WebSearchResult> chosen;
    // Copies the selection at the moment of acceptance, so that nothing has to be read from the
    // dialog after the co_await.
    QObject::connect(dialog, &QDialog::accepted, dialog, [guard, &chosen] {
        if (guard)
            chosen = guard->selection();
    });
    const int answer = co_await common::dialogAnswer(dialog);
    co_return answer == QDialog::Accepted ? chosen : QList<common::web::WebSearchResult>();
}

} // namespace vantorel::command
