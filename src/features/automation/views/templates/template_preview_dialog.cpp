/*
 * Builds a card over its parent that shows one template and offers to load it. The constructor
 * stacks three parts, header, scrolling description and action bar, and then sizes the card from
 * the window. Each part is built once from the stored model and viewer id, so nothing here changes
 * while the preview is open. Whether the viewer may load the template decides the look and the
 * wiring of the action bar, and the load itself is left to the caller's callback.
 */
#include "features/automation/views/templates/template_preview_dialog.h"

#include "common/theme/app_icons.h"
#include "common/widgets/clamped_label.h"
#include "core/state/provider_container.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/templates/template_card.h"
#include "features/automation/views/widgets/author_donation_area.h"
#include "features/automation/views/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::automation {

namespace icons = common::icons;

// The model, viewer id and callback are moved into members before the body runs, because the build
// methods and isOwnTemplate() read the members. The parameters must not be used in the body.
TemplatePreviewDialog::TemplatePreviewDialog(state::ProviderContainer& container, QWidget* parent,
                                             AutomationTemplateModel t, std::optional<QString> userId,
                                             std::function<void()> onLoad)
    : common::AppDialog(parent), container_(container), template_(std::move(t)), userId_(std::move(userId)),
      onLoad_(std::move(onLoad))
{
    setObjectName(QStringLiteral("templatePreviewDialog"));
    // With no padding on the card, each part sets its own margins and the grey page can run to the
    // card's edges.
    setPadding(0);
    setCornerRadius(16);
    setCardColor(Qt::white);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // Only the content stretches, so the header and the action bar stay in place while a long
    // description scrolls between them.
    column->addWidget(buildContent(), 1);
    column->addWidget(buildActions());
    setBody(body);
    const QSize window = windowSize();
    // A window 1000 by 700 gives 700 by 560. The clamps take over at the ends: a width of 800
    // would give 560 and is raised to 600, while 1400 would give 980 and is cut to 900.
    resizeCard(QSize(std::clamp(int(window.width() * 0.7), 600, 900), std::clamp(int(window.height() * 0.8), 500, 800)));
}

QWidget* TemplatePreviewDialog::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("templatePreviewHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 12, 14);
    row->setSpacing(14);
    row->addWidget(templateTile(isOwnTemplate(), header));
    auto* name = new common::ClampedLabel(template_.name, 2, header);
    name->setObjectName(QStringLiteral("previewTemplateName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    name->setFont(bold);
    row->addWidget(name, 1);
    // Only public templates get the author area, so a private one never creates it and never asks
    // for the author's profile.
    if (template_.isPublic)
        row->addWidget(new AuthorDonationArea(container_, template_.createdBy, userId_, header));
    // Aligned to the top so that the button keeps to the corner when the name takes two lines.
    row->addWidget(dialogCloseButton(this, QStringLiteral("previewClose"), header), 0, Qt::AlignTop);
    return header;
}

QWidget* TemplatePreviewDialog::buildContent()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("templatePreviewContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("templatePreviewPage"));
    page->setStyleSheet(QStringLiteral("QWidget#templatePreviewPage { background: %1; }").arg(style::css(style::grey50)));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    // buildDescription() returns null when there is nothing to show; the page then holds only the
    // stretch, which otherwise keeps the description at the top.
    if (QWidget* description = buildDescription())
        column->addWidget(description);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

QWidget* TemplatePreviewDialog::buildDescription()
{
    // A missing description and an empty one are treated alike. The text is not trimmed here, so
    // one made of spaces still gets its box.
    const QString text = template_.description.value_or(QString());
    if (text.isEmpty())
        return nullptr;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(wrappedLabel(QStringLiteral("Description"), box, QStringLiteral("font-size: 16px; font-weight: 700;"),
                            QStringLiteral("descriptionHeading")));
    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("descriptionBox"));
    frame->setStyleSheet(QStringLiteral("QFrame#descriptionBox { background: white; border: 1px solid %1; border-radius: 8px; }")
                             .arg(style::css(style::grey300)));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 16, 16, 16);
    QLabel* markdown = wrappedLabel(QString(), frame, {}, QStringLiteral("templateDescriptionText"));
    // The format is set while the label is still empty, so the description is read as Markdown
    // from its first layout.
    markdown->setTextFormat(Qt::MarkdownText);
    markdown->setText(text);
    // These flags replace the label's default set, which is why links in the description can be
    // selected as text but do not open on a click.
    markdown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    markdown->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    inner->addWidget(markdown);
    column->addWidget(frame);
    return box;
}

QWidget* TemplatePreviewDialog::buildActions()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 16);
    // Taken once and used for the whole bar, so the status, the button text and its enabled state
    // cannot disagree. A private template by another user gives the orange status and a disabled
    // button; without a viewer id only public templates are loadable.
    const bool loadable = canLoadTemplate();
    const QColor tone = loadable ? style::green : style::orange;
    auto* status = new QFrame(bar);
    status->setObjectName(QStringLiteral("loadStatus"));
    status->setStyleSheet(QStringLiteral("QFrame#loadStatus { background: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(style::css(tone, 0.1), style::css(tone)));
    auto* inner = new QHBoxLayout(status);
    inner->setContentsMargins(10, 6, 10, 6);
    auto* icon = new QLabel(status);
    icons::setLabelIcon(icon, loadable ? icons::material::checkCircle : icons::material::warning, 16, tone);
    inner->addWidget(icon);
    inner->addWidget(wrappedLabel(loadable ? QStringLiteral("You can load this template") : QStringLiteral("Template is private"),
                           status, QStringLiteral("color: %1;").arg(style::css(style::grey800)), QStringLiteral("loadStatusText")));
    row->addWidget(status);
    row->addStretch();
    auto* closeButton = new QPushButton(QStringLiteral("Close"), bar);
    closeButton->setObjectName(QStringLiteral("previewCloseButton"));
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(closeButton);
    auto* action = new QPushButton(icons::icon(loadable ? style::glyphs::fileDownload : style::glyphs::block, Qt::white),
                                   loadable ? QStringLiteral("Load Template") : QStringLiteral("Cannot Load"), bar);
    action->setObjectName(loadable ? QStringLiteral("previewLoadTemplate") : QStringLiteral("previewCannotLoad"));
    action->setEnabled(loadable);
    action->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 14px; }")
                              .arg(style::css(loadable ? style::blue : style::grey)));
    // The click is wired only for a loadable template, in addition to the button being disabled
    // otherwise.
    if (loadable)
        connect(action, &QPushButton::clicked, this, [this] {
            // After close() only this local copy is used and no member is touched. An empty
            // callback just closes the preview.
            const std::function<void()> load = onLoad_; // outlives the preview's closing
            close();
            if (load)
                load();
        });
    row->addWidget(action);
    return bar;
}

} // namespace vantorel::automation
