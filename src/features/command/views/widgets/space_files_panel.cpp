/*
 * Builds the side panel that lists the web results the user added and, below them, the files of
 * each given space. rebuild() replaces the whole content, reading inputs_ and the web providers,
 * while buildSpaceSection() watches the providers of its space. Clicks on the web list therefore
 * change a provider and leave the widgets alone; the new look comes with the next rebuild.
 * addWebSources() runs beside this as a coroutine, and its counter extracting_ keeps rebuild()
 * from emptying the list while pages are being fetched.
 */
#include "features/command/views/widgets/space_files_panel.h"

#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "features/command/models/space_model.h"
#include "features/command/services/web_page_extraction.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/space_file_kinds.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/web_source_search.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;
namespace web = common::web;

// Watches the three web providers for the panel's whole life. The callbacks ignore the value they
// are given, because rebuild() reads the current state of all three itself.
SpaceFilesPanel::SpaceFilesPanel(state::ProviderContainer& container, Inputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), inputs_(std::move(inputs)), rebuildLater_(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("spaceFilesPanel"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name keeps that background from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#spaceFilesPanel { background: %1; }").arg(style::css(style::background)) + style::darkSheet());
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 8, 8, 8);
    container_.watch(web::webContentProvider, this, [this](const auto&) { scheduleRebuild(); });
    container_.watch(web::spaceSelectedWebResultsProvider, this, [this](const auto&) { scheduleRebuild(); });
    container_.watch(web::spaceCheckedWebResultsProvider, this, [this](const auto&) { scheduleRebuild(); });
    // Taken before the first rebuild(), so pages that are already there do not look like a change.
    lastWebContentCount_ = int(container_.read(web::webContentProvider)->size());
    if (!inputs_.isCollapsed)
        revealLater();
    rebuild();
}

// Collapsing hides the content at once, expanding brings it back only after the delay of
// revealLater(). Other changes leave showContent_ as it is and show up in the rebuild at the end.
void SpaceFilesPanel::setInputs(Inputs inputs)
{
    const bool wasCollapsed = inputs_.isCollapsed;
    inputs_ = std::move(inputs);
    if (inputs_.isCollapsed != wasCollapsed) {
        if (inputs_.isCollapsed)
            showContent_ = false;
        else
            revealLater();
    }
    rebuild();
}

// Timers may overlap: after expand, collapse and expand within one delay, the first timer already
// shows the content and the second finds showContent_ set and does nothing.
void SpaceFilesPanel::revealLater()
{
    // Shown once the host's widening has run; a collapse meanwhile keeps it hidden.
    const QPointer<SpaceFilesPanel> self(this);
    QTimer::singleShot(revealDelayMs, this, [self] {
        if (self && !self->inputs_.isCollapsed && !self->showContent_) {
            self->showContent_ = true;
            self->rebuild();
        }
    });
}

// The way for provider changes. setInputs() and revealLater() call rebuild() directly, as they
// have just changed the panel's own state.
void SpaceFilesPanel::scheduleRebuild() { rebuildLater_.schedule(); }

// Has three endings: collapsed, expanded but not yet revealed, and full. Each of them emits
// rebuilt(), so a listener hears of every pass whatever it produced.
void SpaceFilesPanel::rebuild()
{
    const web::WebPages pages = container_.read(web::webContentProvider);
    const web::WebResultList results = container_.read(web::spaceSelectedWebResultsProvider);
    const web::WebResultList checked = container_.read(web::spaceCheckedWebResultsProvider);
    const int pageCount = int(pages->size());
    // Acts on the change to zero, not on zero itself: results that were just added have no pages
    // yet and must stay listed. When the count falls from 3 to 0 outside an extraction, the pages
    // were emptied elsewhere and the two result lists follow.
    if (pageCount != lastWebContentCount_) {
        // Stored before the clearing is queued, so the rebuild that the clearing brings about sees
        // 0 against 0 and does not queue another.
        lastWebContentCount_ = pageCount;
        if (pageCount == 0 && !results->isEmpty() && extracting_ == 0) {
            vlog::info("🧹 UI 목록 초기화 (Provider 비어짐)");
            const QPointer<SpaceFilesPanel> self(this);
            // Put off to the next turn of the event loop, so the providers do not change while
            // this pass is still building from the lists it has read.
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->container_.notifier(web::spaceSelectedWebResultsProvider).clear();
                self->container_.notifier(web::spaceCheckedWebResultsProvider).clear();
            });
        }
    }
    // Deleted later and not at once, because this can run inside a click of one of the old
    // buttons: the collapse button calls the host, which may answer with setInputs(). Deleting the
    // button during its own signal would crash.
    if (content_)
        content_->deleteLater();
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(content_);
    if (inputs_.isCollapsed) {
        QToolButton* expand = style::iconButton(icons::material::chevronLeft, style::accent, QStringLiteral("Space 파일 목록 펼치기"),
                                                QStringLiteral("spacePanelExpand"), 22);
        // The click only asks the host. The panel itself changes when the host passes new inputs
        // to setInputs(); without a callback the button does nothing.
        connect(expand, &QToolButton::clicked, this, [this] {
            if (inputs_.onToggleCollapse)
                inputs_.onToggleCollapse();
        });
        column->addWidget(expand, 0, Qt::AlignTop);
        column->addStretch();
        emit rebuilt();
        return;
    }
    auto* header = new QHBoxLayout;
    // Until the reveal an expanded panel has an empty header and a stretch, so no row is laid out
    // while the width may still be changing.
    if (!showContent_) {
        column->addLayout(header);
        column->addStretch();
        emit rebuilt();
        return;
    }
    // A compact panel is closed through onClose, a wide one is folded through onToggleCollapse;
    // just one of the two buttons exists at a time.
    if (inputs_.isCompact) {
        QToolButton* close = style::iconButton(icons::material::close, Qt::white, QStringLiteral("닫기"), QStringLiteral("spacePanelClose"), 20);
        connect(close, &QToolButton::clicked, this, [this] {
            if (inputs_.onClose)
                inputs_.onClose();
        });
        header->addWidget(close);
    } else {
        QToolButton* collapse = style::iconButton(icons::material::chevronRight, Qt::white, QStringLiteral("패널 접기"),
                                                  QStringLiteral("spacePanelCollapse"), 20);
        connect(collapse, &QToolButton::clicked, this, [this] {
            if (inputs_.onToggleCollapse)
                inputs_.onToggleCollapse();
        });
        header->addWidget(collapse);
    }
    auto* title = new common::ElidedLabel(QStringLiteral("Space 파일 목록"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: transparent;"));
    header->addWidget(title, 1);
    QPushButton* search = style::textButton(QStringLiteral("🔍 웹 소스검색"), style::accent, QStringLiteral("spacePanelWebSearch"));
    connect(search, &QPushButton::clicked, this, [this] { addWebSources(); });
    header->addWidget(search);
    column->addLayout(header);
    if (!results->isEmpty())
        column->addWidget(buildWebResults(results, checked));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* sections = new QVBoxLayout(holder);
    sections->setContentsMargins(0, 0, 0, 0);
    // `holder` is new in each pass and goes along as the owner of the watches that the section
    // registers.
    for (const QString& id : inputs_.spaceIds)
        sections->addWidget(buildSpaceSection(id, holder));
    sections->addStretch();
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    emit rebuilt();
}

// Shows the results with their ticks as the two providers have them. The delete button exists only
// while something is ticked and carries the number of ticked entries.
QWidget* SpaceFilesPanel::buildWebResults(const web::WebResultList& results, const web::WebResultList& checked)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto* heading = new QHBoxLayout;
    heading->addWidget(style::label(QStringLiteral("추가된 목록"), Qt::white, 13, true));
    heading->addStretch();
    if (!checked->isEmpty()) {
        QPushButton* remove = style::textButton(QStringLiteral("삭제 (%1)").arg(checked->size()), colors::red, QStringLiteral("spacePanelDeleteWeb"));
        connect(remove, &QPushButton::clicked, this, [this] { deleteSelectedWebResults(); });
        heading->addWidget(remove);
    }
    column->addLayout(heading);
    auto* scroll = new QScrollArea;
    // A fixed height makes a long list scroll within itself, so it cannot push the space files out
    // of the panel.
    scroll->setFixedHeight(150);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* list = new QVBoxLayout(holder);
    list->setContentsMargins(0, 0, 0, 0);
    for (const web::WebResultEntry& entry : *results) {
        const bool on = checked->contains(entry);
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("spacePanelWebRow"));
        row->setStyleSheet(on ? QStringLiteral("QFrame#spacePanelWebRow { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                    .arg(style::css(style::field), style::css(style::accent))
                              : QStringLiteral("QFrame#spacePanelWebRow { background: %1; border-radius: 6px; }").arg(style::css(style::surface)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        auto* tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("spacePanelWebCheck"));
        tick->setChecked(on);
        // Uses clicked, which setChecked() does not emit, so filling in the state never writes
        // back to the provider. The lambda holds its own copy of the shared pointer, which keeps
        // the entry alive after the list is replaced. The row's highlight follows with the
        // rebuild.
        connect(tick, &QCheckBox::clicked, this,
                [this, entry] { container_.notifier(web::spaceCheckedWebResultsProvider).toggle(entry); });
        line->addWidget(tick);
        line->addWidget(style::iconLabel(icons::material::language, 16, style::accent));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new common::ElidedLabel(entry->title.isEmpty() ? QStringLiteral("No Title") : entry->title);
        title->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
        texts->addWidget(title);
        auto* url = new common::ElidedLabel(entry->url.isEmpty() ? QStringLiteral("No URL") : entry->url);
        url->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 11px;").arg(style::css(style::whiteAt(0.54))));
        texts->addWidget(url);
        line->addLayout(texts, 1);
        QToolButton* open = style::iconButton(icons::material::openInNew, style::accent, QStringLiteral("웹브라우저에서 열기"),
                                              QStringLiteral("spacePanelWebOpen"), 16);
        // An empty address is passed on as absent, so openSpaceUrl() reports it as invalid; the
        // "No URL" text above is for display alone.
        const std::optional<QString> address = entry->url.isEmpty() ? std::nullopt : std::optional<QString>(entry->url);
        connect(open, &QToolButton::clicked, this, [this, address] { space_files::openSpaceUrl(this, address); });
        line->addWidget(open);
        list->addWidget(row);
    }
    list->addStretch();
    scroll->setWidget(holder);
    column->addWidget(scroll);
    return box;
}

// Loads in two steps: the files are watched only once the space itself is there, since their rows
// need its storage id. Each step that has no value yet returns the section early with an indicator
// or an error, and the watch brings a rebuild when the value arrives.
QWidget* SpaceFilesPanel::buildSpaceSection(const QString& spaceId, QWidget* owner)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 8);
    // Registered with `owner`, the holder of this pass, and not with the panel, because each
    // rebuild() registers these watches afresh.
    const state::AsyncValue<SpaceModel> detail =
        container_.watch(spaceDetailStreamProvider(spaceId), owner, [this](const auto&) { scheduleRebuild(); });
    const SpaceModel* space = detail.valueOrNull();
    // An error is looked at only when there is no value, so a space that has one is shown in any
    // case.
    if (!space) {
        if (const Error* error = detail.error()) {
            if (error->code() != QLatin1String("PGRST116")) // a space gone takes no room
                column->addWidget(style::label(QStringLiteral("Error: ") + error->message(), colors::red, 12));
        } else {
            column->addWidget(new common::CustomLoadingIndicator(16, Qt::white), 0, Qt::AlignLeft);
        }
        return section;
    }
    auto* bar = new common::ElidedLabel(space->title);
    bar->setObjectName(QStringLiteral("spacePanelSpaceTitle"));
    bar->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: %1; padding: 6px; border-radius: 6px;").arg(style::css(style::surface)));
    column->addWidget(bar);
    const state::AsyncValue<QList<SpaceFileInfo>> files =
        container_.watch(spaceFileInfosProvider(spaceId), owner, [this](const auto&) { scheduleRebuild(); });
    const QList<SpaceFileInfo>* list = files.valueOrNull();
    if (!list) {
        if (const Error* error = files.error())
            column->addWidget(style::label(QStringLiteral("Error loading files: ") + error->message(), colors::red, 12));
        else
            column->addWidget(new common::CustomLoadingIndicator(16, Qt::white), 0, Qt::AlignLeft);
        return section;
    }
    if (list->isEmpty()) {
        QLabel* empty = style::label(QStringLiteral("파일이 없습니다"), style::whiteAt(0.54), 12);
        empty->setObjectName(QStringLiteral("spacePanelNoFiles"));
        column->addWidget(empty, 0, Qt::AlignCenter);
        return section;
    }
    // Copied out because the click handlers below run long after `space`, which belongs to this
    // call, has gone.
    const QString storageId = space->storageId;
    for (const SpaceFileInfo& file : *list) {
        auto* row = new QWidget;
        // Entries with an address open in the browser, the others through openSpaceFile(). Both
        // branches have to set `open`, which starts without a value.
        row->setObjectName(file.hasUrl ? QStringLiteral("spacePanelVideo") : QStringLiteral("spacePanelFile"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QToolButton* open;
        if (file.hasUrl) {
            line->addWidget(style::iconLabel(icons::material::smartDisplay, 16, colors::red));
            // The title is optional; the file name, which is always at hand, stands in for it.
            QLabel* title = style::label(file.title.value_or(file.fileName), Qt::white, 12);
            title->setWordWrap(true);
            // Leaves room for two wrapped lines and two spare pixels: with a line spacing of 15
            // that is 15 * 2 + 2 = 32. Further lines are cut off.
            title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
            texts->addWidget(title);
            if (file.author)
                texts->addWidget(style::label(QStringLiteral("by ") + *file.author, style::whiteAt(0.54), 11));
            open = style::iconButton(icons::material::openInNew, colors::red, QStringLiteral("열기"), QStringLiteral("spacePanelOpenVideo"), 16);
            const std::optional<QString> url = file.url;
            connect(open, &QToolButton::clicked, this, [this, url] { space_files::openSpaceUrl(this, url); });
        } else {
            const space_files::FileKind kind = space_files::fileKind(file.fileExt);
            line->addWidget(style::iconLabel(kind.icon, 12, kind.color));
            auto* name = new common::ElidedLabel(file.fileName);
            name->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 12px;"));
            texts->addWidget(name);
            texts->addWidget(style::label(space_files::fileTypeText(file.fileExt), style::whiteAt(0.54), 11));
            open = style::iconButton(icons::material::openInNew, style::accent, QStringLiteral("열기"), QStringLiteral("spacePanelOpenFile"), 16);
            // `file` refers into the list of this call, so the handler needs a copy of its own for
            // a later click.
            const SpaceFileInfo copy = file;
            // The returned task is not awaited: the opening runs on by itself, and its failures
            // appear as snack bars in this panel's window.
            connect(open, &QToolButton::clicked, this, [this, storageId, copy] {
                space_files::openSpaceFile(container_, this, storageId, copy.fileId, copy.fileName, copy.fileExt);
            });
        }
        line->addLayout(texts, 1);
        line->addWidget(open);
        column->addWidget(row);
    }
    return section;
}

// Started by a button and awaited by no one, so it must cope with the panel being destroyed while
// it waits. `self` is tested after each co_await before a member is touched; a choice of nothing
// ends it without a trace.
QCoro::Task<> SpaceFilesPanel::addWebSources()
{
    const QPointer<SpaceFilesPanel> self(this);
    const QList<web::WebSearchResult> chosen = co_await chooseWebSources(container_, window());
    if (!self || chosen.isEmpty())
        co_return;
    vlog::info("🔍 웹 검색 결과 받음: ", chosen.size(), "개");
    QList<web::WebResultEntry> entries;
    for (const web::WebSearchResult& result : chosen)
        entries.append(std::make_shared<const web::WebSearchResult>(result));
    // Added before the pages are fetched, so the chosen results are listed at once and the user
    // need not wait for the extraction.
    container_.notifier(web::spaceSelectedWebResultsProvider).addResults(entries);
    // Raised before the extraction starts, so a page count that drops to 0 meanwhile is not taken
    // by rebuild() as a reason to clear the list.
    ++extracting_;
    co_await extractAndAddWebContents(entries);
    if (!self)
        co_return;
    extracting_ = 0; // either extraction ending ends the flag
    emit extractionDone();
}

// Hands the work to the free function of the same name. The `command::` prefix is required:
// without it the lookup stops at this method, which takes just the results, and the call does not
// compile.
QCoro::Task<> SpaceFilesPanel::extractAndAddWebContents(QList<web::WebResultEntry> results)
{
    // This panel tells no one about pages that failed: they stay listed without a page.
    co_await command::extractAndAddWebContents(container_, std::move(results), this);
}

// Touches no widget: the constructor's watches on both providers bring the rebuild that removes
// the rows and the delete button.
void SpaceFilesPanel::deleteSelectedWebResults()
{
    web::deleteCheckedWebResults(container_, web::spaceSelectedWebResultsProvider, web::spaceCheckedWebResultsProvider);
}

} // namespace vantorel::command
