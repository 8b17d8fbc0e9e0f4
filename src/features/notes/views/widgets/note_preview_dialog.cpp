/*
 * Shows one note read-only in a dialog, under a header with its author. The constructor builds the
 * header from the author's profile and starts loadNote(), which fetches the note and fills the
 * body; showBody() supplies the loading and error pages before that. A tapped note link goes
 * through handleNoteLinkTap(), which opens a new preview and closes this one, while show() follows
 * the chain until a preview closes without a successor. The coroutines can outlive the dialog, so
 * they hold it through a QPointer and test it after waiting.
 */
#include "features/notes/views/widgets/note_preview_dialog.h"

#include "common/rich_text/delta_viewer.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/delta/note_embeds.h"
#include "core/ordered_json.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/views/widgets/author_donation_dialog.h"
#include "features/notes/views/widgets/note_stat_item.h"
#include "common/widgets/read_only_image_loader.h"
#include "features/users/view_models/user_view_model.h"

#include <QAbstractTextDocumentLayout>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

const QString kUnknownNote = QStringLiteral("Unknown Note");
constexpr double kShare = 0.75;
constexpr int kRadius = 12;

// A string value is returned as it is and any other value as JSON text, so decode() treats a link
// stored as an object and one stored as a string of JSON alike.
QString embedText(const rich_text::EmbedContext& embed)
{
    return embed.value.isString() ? embed.value.toString() : QString::fromUtf8(embed.value.toJsonText());
}

// Any exception from the parser becomes an empty result, because text that is not JSON is an
// ordinary case here: the callers then show it as the title.
std::optional<OrderedJson> parsed(const QString& text)
{
    try {
        return OrderedJson::fromJsonText(text.toUtf8());
    } catch (...) {
        return std::nullopt;
    }
}

// The previewed note's text: check items carry the shared check box, which
// only shows the state (the preview edits nothing).
class PreviewViewer : public rich_text::DeltaViewer {
public:
    // The check boxes are child widgets and not part of the document, so they must be moved again
    // whenever a new layout changes the document's size.
    explicit PreviewViewer(QWidget* parent)
        : DeltaViewer(parent, rich_text::ViewerStyle{.fontSize = 16, .lineHeight = 1.4, .text = Qt::black})
    {
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { placeBoxes(); });
    }

    // Replaces the text and all boxes. The content is set first because each box is tied to the
    // start position of its line in the new document.
    void showNote(const Delta& content)
    {
        setContent(content);
        qDeleteAll(boxes_);
        boxes_.clear();
        for (const DeltaLine& line : content.lines()) {
            const QString list = line.attributes.value(u"list").toString();
            if (list != QLatin1String("checked") && list != QLatin1String("unchecked"))
                continue;
            QWidget* box = CheckboxBuilder::build(list == QLatin1String("checked"), {}, viewport());
            // Clicks pass through to the viewer, so a box cannot be toggled.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setProperty("position", qlonglong(line.start));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            box->show();
            boxes_.append(box);
        }
        placeBoxes();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class handles the new size first, so that the boxes are placed after it.
        DeltaViewer::resizeEvent(event);
        placeBoxes();
    }

private:
    // Puts each box 6 pixels left of its item's first line, centred on that line's height. With a
    // block at (0, 100), a first line at x 30 and y 0 that is 22 high, and a 16 by 16 box, the box
    // lands at x 30 - 16 - 6 = 8 and y 100 + (22 - 16) / 2 = 103. Document coordinates are used as
    // viewport coordinates, with no scroll offset of the viewer taken off.
    void placeBoxes()
    {
        for (QWidget* box : boxes_) {
            const QTextBlock block = document()->findBlock(int(box->property("position").toLongLong()));
            const QTextLayout* layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const QTextLine first = layout->lineAt(0);
            const QSize size = box->sizeHint();
            const QPointF at = layout->position() + QPointF(first.x() - size.width() - 6, first.y() + (first.height() - size.height()) / 2);
            box->move(at.toPoint());
        }
    }

    QList<QWidget*> boxes_;
};

} // namespace

// The base class gets a handler that does nothing, because click() passes the decoded id and title
// to onNoteLinkTap_ instead.
ReadOnlyNoteLinkEmbedBuilder::ReadOnlyNoteLinkEmbedBuilder(std::function<void(const QString&, const QString&)> onNoteLinkTap)
    : LinkLabelRenderer(note_embeds::kNoteLink, colors::blue, QStringLiteral("노트 링크"), [](const rich_text::EmbedContext&) {}),
      onNoteLinkTap_(std::move(onNoteLinkTap))
{
}

// Accepts several stored forms and always returns a title that is not empty.
// {"id":"n1","title":"Plan"} gives both fields, a JSON string gives a title without an id, and
// text that does not parse, or parses to something else such as 42, becomes the title itself. An
// empty id means there is no note to open.
ReadOnlyNoteLinkEmbedBuilder::Link ReadOnlyNoteLinkEmbedBuilder::decode(const QString& text)
{
    Link link{QString(), kUnknownNote};
    if (!text.isEmpty()) {
        const std::optional<OrderedJson> json = parsed(text);
        if (!json) {
            link.title = text;
        } else if (json->isObject()) {
            const OrderedJson* id = json->find(u"id");
            const OrderedJson* title = json->find(u"title");
            // One field of the wrong type discards both: {"id":5,"title":"Plan"} shows the whole
            // raw text and keeps the id empty.
            if ((id && !id->isString()) || (title && !title->isString())) {
                link.title = text;
            } else {
                if (id)
                    link.id = id->toString();
                if (title)
                    link.title = title->toString();
            }
        } else if (json->isString()) {
            link.title = json->toString();
        } else {
            link.title = text;
        }
    }
    // Catches titles that were present but empty, such as {"title":""}.
    if (link.title.isEmpty())
        link.title = kUnknownNote;
    return link;
}

// Follows different rules from decode(): an object without a title gives the generic word instead
// of kUnknownNote, the id is not checked, and an empty title stays empty. A JSON string is not
// unwrapped, so its quotes remain in the result.
QString ReadOnlyNoteLinkEmbedBuilder::plainTitle(const QString& text)
{
    if (const std::optional<OrderedJson> json = parsed(text); json && json->isObject()) {
        const OrderedJson* title = json->find(u"title");
        if (!title)
            return QStringLiteral("노트");
        if (title->isString())
            return title->toString();
    }
    return text.isEmpty() ? QStringLiteral("노트") : text;
}

QString ReadOnlyNoteLinkEmbedBuilder::labelText(const rich_text::EmbedContext& embed) const
{
    return decode(embedText(embed)).title;
}

// The link is passed on even when its id is empty; handleNoteLinkTap() then tells the user that
// the note was not found.
void ReadOnlyNoteLinkEmbedBuilder::click(const rich_text::EmbedContext& embed)
{
    const Link link = decode(embedText(embed));
    if (onNoteLinkTap_)
        onNoteLinkTap_(link.id, link.title);
}

QString ReadOnlyNoteLinkEmbedBuilder::plainText(const rich_text::EmbedContext& embed) const
{
    return QStringLiteral("[노트 링크: ") + plainTitle(embedText(embed)) + QLatin1Char(']');
}

// Only note links receive a tap handler here; canvas and PDF links are built with just a type, a
// colour and a label.
std::vector<std::shared_ptr<rich_text::ViewerEmbedRenderer>> NotePreviewDialog::renderers(
    std::function<void(const QString&, const QString&)> onNoteLinkTap)
{
    using namespace rich_text;
    return {
        std::make_shared<ReadOnlyNoteLinkEmbedBuilder>(std::move(onNoteLinkTap)),
        std::make_shared<LinkLabelRenderer>(note_embeds::kCanvasLink, colors::purple, QStringLiteral("캔버스 링크")),
        std::make_shared<LinkLabelRenderer>(note_embeds::kPdfLink, colors::red, QStringLiteral("PDF 링크")),
        std::make_shared<ViewerImageRenderer>(common::readOnlyImageLoader()),
        std::make_shared<RuleRenderer>(),
    };
}

NotePreviewDialog::NotePreviewDialog(state::ProviderContainer& container, NoteReference note, QWidget* parent)
    : AppDialog(parent), container_(container), note_(std::move(note))
{
    setObjectName(QStringLiteral("NotePreviewDialog"));
    setCornerRadius(kRadius);
    setPadding(0);
    const QSize window = windowSize();
    // Three quarters of the window each way, so a 1200 by 800 window gives 900 by 600. Equal
    // minimum and maximum sizes keep the card from changing size when the note replaces the
    // loading page.
    const QSize size(int(window.width() * kShare), int(window.height() * kShare));
    setCardMinimumSize(size);
    setCardMaximumSize(size);
    resizeCard(size);

    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QWidget(box);
    header_->setObjectName(QStringLiteral("previewHeader"));
    header_->setStyleSheet(QStringLiteral("#previewHeader { background: white; border-bottom: 1px solid %1; "
                                          "border-top-left-radius: %2px; border-top-right-radius: %2px; }")
                               .arg(colors::grey300.name())
                               .arg(kRadius));
    new QHBoxLayout(header_);
    header_->layout()->setContentsMargins(16, 16, 16, 16);
    column->addWidget(header_);
    body_ = new QStackedWidget(box);
    column->addWidget(body_, 1);
    setBody(box);

    // Rebuilds the header when the author's profile changes; the direct call below it fills the
    // header at once, without waiting for a change.
    container_.watch(users::usersProvider(note_.creatorId), header_, [this](const auto&) { buildHeader(); });
    buildHeader();
    showBody();
    async::runDetached([this] { return loadNote(); }, "loading a note preview");
}

// Rebuilds the whole header on each call, so it has to empty the row first. Date and likes come
// from note_, which the dialog was given, so the header does not depend on loadNote().
void NotePreviewDialog::buildHeader()
{
    QLayout* row = header_->layout();
    // takeAt() only detaches an item, so the widget and its item are both deleted here. For a
    // spacing item widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto profile = container_.read(users::usersProvider(note_.creatorId));
    auto* who = new QWidget(header_);
    auto* whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    // The error is tested first and a missing value counts as loading, so value() is read only in
    // the last branch, where it exists.
    if (profile.hasError()) {
        auto* failed = new QLabel(QStringLiteral("Error loading user data"), who);
        failed->setObjectName(QStringLiteral("previewUserError"));
        whoRow->addWidget(failed);
    } else if (profile.isLoading() || !profile.hasValue()) {
        whoRow->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, who));
    } else {
        whoRow->addWidget(common::personAvatar(36, common::avatarPicture(profile.value().avatarUrl, profile.value().hasAvatar), who));
        whoRow->addSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(profile.value().userName, who);
        name->setObjectName(QStringLiteral("previewAuthor"));
        name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
        auto* line = new QLabel(note_.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" · ") +
                                    QString::number(note_.likesCount) + QStringLiteral(" likes"),
                                who);
        line->setObjectName(QStringLiteral("previewMeta"));
        line->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
        texts->addWidget(name);
        texts->addWidget(line);
        whoRow->addLayout(texts);
    }
    whoRow->addStretch(1);
    row->addWidget(who);

    auto* tip = new QPushButton(header_);
    tip->setObjectName(QStringLiteral("previewTip"));
    tip->setCursor(Qt::PointingHandCursor);
    tip->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 16px; padding: 6px 12px; color: white;"
                                      " font-size: 13px; font-weight: bold; }")
                           .arg(common::palette::notesTipButton.name()));
    tip->setIcon(QIcon(QStringLiteral(":/assets/coffee.png")));
    tip->setIconSize({20, 20});
    tip->setText(QStringLiteral("Buy me a coffee"));
    connect(tip, &QPushButton::clicked, this, [this] {
        authorDonationDialog(container_, note_.creatorId, {}, this)->open();
    });
    row->addWidget(tip);
    // addSpacing() belongs to the box layout and not to QLayout; the cast holds because the
    // constructor installs a QHBoxLayout on header_.
    static_cast<QHBoxLayout*>(row)->addSpacing(8);
    auto* close = new QToolButton(header_);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setIcon(icons::icon(icons::material::close, colors::grey800));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
}

// Empties the stack, then adds the loading page or the error page. After a successful load it adds
// nothing, and loadNote() puts the viewer into the empty stack.
void NotePreviewDialog::showBody()
{
    while (body_->count() > 0) {
        // Removal shifts the remaining pages down, so index 0 is always the next one.
        // removeWidget() does not delete the page, hence the deferred deletion.
        QWidget* old = body_->widget(0);
        body_->removeWidget(old);
        old->deleteLater();
    }
    if (isLoading_) {
        auto* page = new QWidget(body_);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, page), 0, Qt::AlignCenter);
        body_->addWidget(page);
        return;
    }
    if (error_) {
        auto* page = new QWidget(body_);
        auto* layout = new QVBoxLayout(page);
        layout->addStretch(1);
        auto* icon = new QLabel(page);
        icons::setLabelIcon(icon, icons::material::errorOutline, 48, colors::red300);
        layout->addWidget(icon, 0, Qt::AlignCenter);
        layout->addSpacing(16);
        auto* text = new QLabel(QStringLiteral("Error loading note: ") + *error_, page);
        text->setObjectName(QStringLiteral("previewError"));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(colors::red.name()));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addStretch(1);
        body_->addWidget(page);
    }
}

// Loads in two phases around the wait: the loading state is shown first, then the result is
// collected in local variables and copied to the dialog only once it is known to exist still.
QCoro::Task<> NotePreviewDialog::loadNote()
{
    QPointer<NotePreviewDialog> self(this);
    isLoading_ = true;
    error_.reset();
    showBody();
    // This copy of the shared pointer keeps the repository alive while the coroutine is suspended.
    const std::shared_ptr<NoteRepository> repository = container_.read(noteRepository);
    std::optional<Delta> content;
    std::optional<QString> failure;
    try {
        const NoteModel note = co_await repository->getNote(note_.id);
        // Conversion sits inside the try block, so a std::exception from malformed content ends on
        // the error page just like a failed fetch.
        content = Delta::fromJson(note.content);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The dialog may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!self)
        co_return;
    isLoading_ = false;
    error_ = failure;
    showBody();
    // Without content the error page added by showBody() stays in place.
    if (!content)
        co_return;
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* viewer = new PreviewViewer(holder);
    // The layout around the viewer already gives 16 pixels of padding, so the document adds none
    // of its own.
    viewer->document()->setDocumentMargin(0);
    QPointer<NotePreviewDialog> guard(this);
    // The handler is stored in the renderers, so it holds a guarded pointer and does nothing once
    // the dialog is gone. Renderers are set before showNote() supplies the embeds they draw.
    viewer->setRenderers(renderers([guard](const QString& id, const QString& title) {
        if (guard)
            async::runDetached([guard, id, title] { return guard->handleNoteLinkTap(id, title); }, "opening a linked note");
    }));
    viewer->showNote(*content);
    viewer_ = viewer;
    layout->addWidget(viewer);
    layout->addStretch(1);
    scroll->setWidget(holder);
    body_->addWidget(scroll);
    body_->setCurrentWidget(scroll);
}

// The id and title are taken by value because a coroutine keeps its own copies of such parameters;
// references could dangle once the caller has returned. The linked note is fetched before anything
// is closed, so a failed fetch leaves this preview open with an alert.
QCoro::Task<> NotePreviewDialog::handleNoteLinkTap(QString id, QString title)
{
    if (id.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("참조된 노트를 찾을 수 없습니다: ") + title);
        co_return;
    }
    QPointer<NotePreviewDialog> self(this);
    const std::shared_ptr<NoteRepository> repository = container_.read(noteRepository);
    std::optional<NoteReference> linked;
    try {
        const NoteModel note = co_await repository->getNote(id);
        linked = NoteReference::fromNoteModel(note);
    } catch (const std::exception&) {
    }
    // If the user closed the preview during the fetch, neither a new preview nor the alert may pop
    // up.
    if (!self || !isVisible())
        co_return;
    if (linked) {
        // The successor gets this dialog's parent and not the dialog itself, so its lifetime is
        // not tied to the preview being closed.
        auto* next = new NotePreviewDialog(container_, *linked, parentWidget());
        // Must come before reject(): show() wakes on finished and looks for the successor recorded
        // by this signal, so in the reverse order it could end the chain too early.
        emit replacedBy(next);
        reject();
        next->open();
        co_return;
    }
    auto* alert = new common::AppDialog(parentWidget(), QStringLiteral("노트에 접근할 수 없습니다"));
    alert->setObjectName(QStringLiteral("previewNoAccess"));
    QLabel* text = alert->setText(QString());
    text->setTextFormat(Qt::RichText);
    // The label renders rich text, so the title is escaped and a title like <b> appears literally.
    // Passing both values to one arg() call also keeps a %1 inside the title from being replaced.
    text->setText(QStringLiteral("<span style=\"color:%1; font-weight:600;\">%2</span>는 작성자의 private 노트입니다.")
                      .arg(colors::blue.name(), title.toHtmlEscaped()));
    alert->addButton(QStringLiteral("확인"), QStringLiteral("previewNoAccessOk"), common::AppDialog::Accept);
    alert->open();
}

// Completes when the last preview of the chain closes. If A is replaced by B, A's replacedBy sets
// next to B and the loop waits on B; when B closes without a successor, next stays null and the
// loop ends.
QCoro::Task<> NotePreviewDialog::show(state::ProviderContainer& container, NoteReference note, QWidget* parent)
{
    QPointer<NotePreviewDialog> dialog = new NotePreviewDialog(container, std::move(note), parent);
    dialog->open();
    // A link followed replaces the preview: wait for the last one of the chain.
    while (dialog) {
        // Declared afresh in each round, so a preview that is simply closed leaves it null.
        QPointer<NotePreviewDialog> next;
        QObject::connect(dialog, &NotePreviewDialog::replacedBy, dialog, [&next](NotePreviewDialog* n) { next = n; });
        co_await qCoro(dialog.data(), &QDialog::finished);
        dialog = next;
    }
}

} // namespace vantorel::notes
