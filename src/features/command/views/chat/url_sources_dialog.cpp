#include "features/command/views/chat/url_sources_dialog.h"

#include "common/rich_text/markdown_link_pill.h"
#include "common/theme/app_theme.h"
#include "common/widgets/clamped_label.h"
#include "features/command/views/chat/chat_dialog_frame.h"
#include "features/command/views/chat/chat_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

QLabel* heading(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::grey900.name()));
    return label;
}

common::ClampedLabel* clamped(const QString& text, int lines, int pixelSize, const QColor& color, bool bold)
{
    auto* label = new common::ClampedLabel(text, lines);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, color);
    label->setPalette(look);
    return label;
}

} // namespace

UrlSourcesDialog::UrlSourcesDialog(common::ai::ChatResponse response, QWidget* parent, Open open)
    : AppDialog(parent), open_(std::move(open))
{
    if (!open_)
        open_ = [](QWidget* context, const QString& url) { openChatLink(context, url); };
    QVBoxLayout* column = buildChatDialogFrame(this, {QSize(500, 600), Qt::white, colors::grey900, colors::grey300,
                                                      icons::material::language, colors::green,
                                                      QStringLiteral("Web Search Sources"), QStringLiteral("urlSourcesDialog")});
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("urlSourcesList"));
    list->setStyleSheet(QStringLiteral("QWidget#urlSourcesList { background: white; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 16, 20, 16);
    rows->setSpacing(8);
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
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QWidget* UrlSourcesDialog::urlCard(const common::ai::UrlInfo& page)
{
    const QString url = page.url;
    auto* card = new TappableCard([this, url] { open_(this, url); });
    card->setObjectName(QStringLiteral("urlSourceCard"));
    card->setStyleSheet(QStringLiteral("QFrame#urlSourceCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(colors::grey50.name(), colors::grey300.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icons::setLabelIcon(icon, icons::material::openInNew, 16, colors::blue);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title = clamped(page.title.isEmpty() ? QStringLiteral("Untitled") : page.title, 2, 14, colors::blue, true);
    title->setObjectName(QStringLiteral("urlSourceTitle"));
    text->addWidget(title);
    if (!page.snippet.isEmpty()) {
        auto* snippet = clamped(page.snippet, 3, 12, colors::grey700, false);
        snippet->setObjectName(QStringLiteral("urlSourceSnippet"));
        text->addWidget(snippet);
    }
    auto* site = new QLabel(rich_text::MarkdownLinkPill::extractDomain(page.url));
    site->setObjectName(QStringLiteral("urlSourceSite"));
    site->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent; border: none;").arg(colors::grey600.name()));
    text->addWidget(site);
    row->addLayout(text, 1);
    return card;
}

QCoro::Task<> UrlSourcesDialog::show(common::ai::ChatResponse response, QWidget* parent, Open open)
{
    auto* dialog = new UrlSourcesDialog(std::move(response), parent, std::move(open));
    co_await common::dialogAnswer(dialog);
}

} // namespace vantorel::command
