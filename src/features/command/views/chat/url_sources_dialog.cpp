/*
 * Shows the web pages behind an answer as clickable cards in up to two groups. The constructor
 * first settles how an address is opened, then builds the list from the response in one pass, with
 * urlCard() making each card. A click goes from the card to open_, with this dialog as the context
 * widget. show() wraps creation and waiting in one task, which finishes when dialogAnswer() does.
 */
#include "features/command/views/chat/url_sources_dialog.h"

#include "common/rich_text/markdown_link_pill.h"
#include "common/theme/app_theme.h"
#include "common/widgets/clamped_label.h"
#include "features/command/views/chat/chat_dialog_frame.h"
#include "features/command/views/chat/chat_link.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

QLabel* heading(const QString& text, const QString& objectName)
{
    // The label has no parent yet; adding it to the list's layout gives it one.
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::grey900.name()));
    return label;
}

} // namespace

UrlSourcesDialog::UrlSourcesDialog(common::ai::ChatResponse response, QWidget* parent, Open open)
    : AppDialog(parent), open_(std::move(open))
{
    // An empty function is replaced here, so the cards can call open_ without testing it.
    if (!open_)
        open_ = [](QWidget* context, const QString& url) { openChatLink(context, url); };
    QVBoxLayout* column = buildChatDialogFrame(this, {QSize(500, 600), Qt::white, colors::grey900, colors::grey300,
                                                      icons::material::language, colors::green,
                                                      QStringLiteral("Web Search Sources"), QStringLiteral("urlSourcesDialog")});
    QVBoxLayout* rows = addScrollingList(column, QStringLiteral("urlSourcesList"), Qt::white, 8);
    rows->setContentsMargins(20, 16, 20, 16);
    // A group without pages leaves out its heading too. With both groups empty, the dialog is only
    // its frame and an empty list. A page found in both groups gets a card in each.
    if (!response.referencedUrls.isEmpty()) {
        rows->addWidget(heading(QStringLiteral("📝 Referenced URLs"), QStringLiteral("referencedUrlsHeading")));
        for (const common::ai::UrlInfo& page : response.referencedUrls)
            rows->addWidget(urlCard(page));
        rows->addSpacing(24);
    }
    if (!response.searchResultUrls.isEmpty()) {
        rows->addWidget(heading(QStringLiteral("🔍 Search Results"), QStringLiteral("searchResultsHeading")));
        for (const common::ai::UrlInfo& page : response.searchResultUrls)
            rows->addWidget(urlCard(page));
    }
    rows->addStretch();
}

QWidget* UrlSourcesDialog::urlCard(const common::ai::UrlInfo& page)
{
    // The address is copied for the click handler, because the response does not outlive the
    // constructor.
    const QString url = page.url;
    const SourceCard card = sourceCard([this, url] { open_(this, url); }, QStringLiteral("urlSourceCard"), icons::material::openInNew, 16, 4);
    auto* title = clampedText(page.title.isEmpty() ? QStringLiteral("Untitled") : page.title, 2, 14, colors::blue, true);
    title->setObjectName(QStringLiteral("urlSourceTitle"));
    card.text->addWidget(title);
    // Without a snippet no label is added, so the card closes up instead of leaving a blank line.
    if (!page.snippet.isEmpty()) {
        auto* snippet = clampedText(page.snippet, 3, 12, colors::grey700, false);
        snippet->setObjectName(QStringLiteral("urlSourceSnippet"));
        card.text->addWidget(snippet);
    }
    // The site label comes from the same helper as the Markdown link pills, which keeps both
    // naming a site the same way.
    auto* site = new QLabel(rich_text::MarkdownLinkPill::extractDomain(page.url));
    site->setObjectName(QStringLiteral("urlSourceSite"));
    site->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent; border: none;").arg(colors::grey600.name()));
    card.text->addWidget(site);
    return card.card;
}

QCoro::Task<> UrlSourcesDialog::show(common::ai::ChatResponse response, QWidget* parent, Open open)
{
    auto* dialog = new UrlSourcesDialog(std::move(response), parent, std::move(open));
    co_await common::dialogAnswer(dialog);
}

} // namespace vantorel::command
