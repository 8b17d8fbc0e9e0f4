/*
 * Lets the user search the web, preview a hit as Markdown or plain text, and accept the dialog
 * with the ticked hits gathered in selected_. Searches and page fetches run as detached coroutines
 * that write their outcome into members such as results_, failed_ and viewed_. The build methods
 * then recreate the result rows and the viewer body from those members. Code that changes such
 * state must therefore call the matching build method, or the screen stays as it was. Rows are
 * known by their index into results_, so whatever replaces that list must also drop the ticks and
 * the current row.
 */
#include "common/web_search/web_search_dialog.h"

#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/log.h"
#include "platform/url_launcher/url_opener.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::common {

namespace {

// The dialog's look, in one place.
const QColor kBackground = palette::darkBackground;
const QColor kSurface = palette::darkSurface;
const QColor kText(Qt::white);
const QColor kMuted = palette::darkMutedText;
const QColor kLink = themecolors::blue;
const QColor kFailed = themecolors::red;
const QColor kNotice = themecolors::orange;
constexpr int kRadius = 12;
// Applied by setViewerShown only while the viewer is open, so a closed viewer leaves no empty
// strip beside the results.
constexpr int kColumnGap = 24;
// Width in pixels of the result column below which updateHeader swaps the labelled select button
// for the icon button.
constexpr int kNarrowHeader = 200;
constexpr int kAnimationMs = 300;
constexpr auto kNoticeTime = std::chrono::seconds(4);

// HexArgb keeps the alpha channel, which style sheets read as #AARRGGBB. The failed row's fill
// depends on it: its alpha of 30 becomes the leading 1e.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The new label has no parent; adding it to a layout that belongs to a widget gives it one. Colour
// goes through a style sheet of its own, while size and weight go through the font, so callers can
// still adjust the font afterwards.
QLabel* label(const QString& text, const QColor& color, int pixelSize, bool bold = false)
{
    auto* l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

QToolButton* iconButton(icons::Glyph glyph, const QColor& color, const QString& tip, const QString& name)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(icons::icon(glyph, color));
    b->setIconSize({18, 18});
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Without a focus policy a click leaves the keyboard focus where it was, so the arrow keys go
    // on working in the list.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Text cut to `lines` lines of the label's width.
void limitLines(QLabel* l, int lines)
{
    l->setWordWrap(true);
    // The height comes from the current font, so set the font before calling this. With a line
    // spacing of 16, two lines give 16 * 2 + 2 = 34 pixels.
    l->setMaximumHeight(l->fontMetrics().lineSpacing() * lines + 2);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

// Builds the fixed frame once: title row, search row, result column and a collapsed viewer. The
// changing parts are left as empty holders, resultArea_ and viewer_, which the build methods
// called near the end fill in.
WebSearchDialog::WebSearchDialog(state::ProviderContainer& container, QWidget* parent)
    : AppDialog(parent), service_(container)
{
    setObjectName(QStringLiteral("webSearchDialog"));
    setCornerRadius(kRadius);
    setCardColor(kBackground);
    // After the card's own style, which setCornerRadius and setCardColor rewrite.
    setStyleSheet(styleSheet() + QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %3; border-radius: 8px; padding: 8px; }"
                                                "QPushButton#webSearchButton { background: %2; color: white; border: none; border-radius: 8px; padding: 8px 18px; }"
                                                "QPushButton#webSearchButton:disabled { background: %3; }"
                                                "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
                                                "QToolTip { color: white; background: %4; }")
                                     .arg(css(kSurface), css(themecolors::blue600), css(palette::darkField),
                                          css(palette::darkTooltip)));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    auto* globe = new QLabel;
    icons::setLabelIcon(globe, icons::material::language, 22, kLink);
    titleRow->addWidget(globe);
    titleRow->addWidget(label(QStringLiteral("웹에서 가져오기"), kText, 18, true));
    titleRow->addStretch();
    QToolButton* close = iconButton(icons::material::close, kMuted, QString(), QStringLiteral("webSearchClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    // Search row.
    auto* searchRow = new QHBoxLayout;
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("webSearchField"));
    field_->setPlaceholderText(QStringLiteral("검색어를 입력하세요..."));
    // Lets eventFilter see Enter and Down before the line edit does.
    field_->installEventFilter(this);
    searchRow->addWidget(field_, 1);
    searchButton_ = new QPushButton(QStringLiteral("검색"));
    searchButton_->setObjectName(QStringLiteral("webSearchButton"));
    // Push buttons in a QDialog are auto-default, so Enter could press one of them. Enter is
    // handled in eventFilter and keyPressEvent instead.
    searchButton_->setAutoDefault(false);
    searchButton_->setCursor(Qt::PointingHandCursor);
    // Keeps the button from shrinking when buildSearchResults empties its text to show the
    // spinner.
    searchButton_->setMinimumWidth(72);
    // A layout inside the button centres the spinner over the place of the text;
    // buildSearchResults shows one or the other.
    auto* ring = new QHBoxLayout(searchButton_);
    ring->setContentsMargins(0, 0, 0, 0);
    searchSpinner_ = new CustomLoadingIndicator(16, kText);
    searchSpinner_->hide();
    ring->addWidget(searchSpinner_, 0, Qt::AlignCenter);
    connect(searchButton_, &QPushButton::clicked, this, &WebSearchDialog::performSearch);
    searchRow->addWidget(searchButton_);
    column->addLayout(searchRow);

    // The result column and the page viewer.
    auto* columns = new QHBoxLayout;
    columns_ = columns;
    columns->setSpacing(0);
    auto* results = new QWidget;
    auto* resultColumn = new QVBoxLayout(results);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    resultsTitle_ = label(QStringLiteral("검색 결과"), kText, 16, true);
    resultsTitle_->setObjectName(QStringLiteral("webResultsTitle"));
    header->addWidget(resultsTitle_);
    header->addStretch();
    selectButton_ = new QPushButton;
    selectButton_->setObjectName(QStringLiteral("webSelectButton"));
    selectButton_->setAutoDefault(false);
    selectButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 6px 14px; }")
                                     .arg(css(themecolors::blue600)));
    // The labelled button and the icon button below do the same thing; updateHeader shows at most
    // one of them, depending on the width.
    connect(selectButton_, &QPushButton::clicked, this, &WebSearchDialog::handleSelection);
    header->addWidget(selectButton_);
    selectIcon_ = iconButton(icons::material::check, kLink, QStringLiteral("선택"), QStringLiteral("webSelectIcon"));
    connect(selectIcon_, &QToolButton::clicked, this, &WebSearchDialog::handleSelection);
    header->addWidget(selectIcon_);
    resultColumn->addLayout(header);
    resultArea_ = new QStackedWidget;
    resultColumn->addWidget(resultArea_, 1);
    columns->addWidget(results, 1);

    viewer_ = new QFrame;
    viewer_->setObjectName(QStringLiteral("webPageViewer"));
    viewer_->setStyleSheet(QStringLiteral("QFrame#webPageViewer { background: %1; border-radius: 10px; }").arg(css(kSurface)));
    // The viewer starts closed at width 0. Opening and closing it only animates this maximum, so
    // the widget stays in the layout throughout.
    viewer_->setMaximumWidth(0);
    viewerAnimation_ = new QPropertyAnimation(viewer_, "maximumWidth", this);
    viewerAnimation_->setDuration(kAnimationMs);
    columns->addWidget(viewer_);
    column->addLayout(columns, 1);
    setBody(body);
    // These calls need the widgets created above: the viewer frame, the result stack, the search
    // button with its spinner, and the header labels and buttons.
    buildContentViewer();
    buildSearchResults();
    updateHeader();

    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableGeometry().size();
        // Smaller screens give the dialog a larger share. An available area of 1000 x 800 takes
        // 0.75 of the width and 0.8 of the height, so 750 x 640; over a window of 700 x 600 that
        // is then cut to 668 x 568.
        const double share = area.width() > 1200 ? 0.7 : area.width() > 800 ? 0.75 : 0.8;
        QSize size(int(area.width() * share), int(area.height() * 0.8));
        // Never past the window it covers.
        if (const QSize window = windowSize(); window.isValid())
            size = size.boundedTo(window - QSize(32, 32));
        resizeCard(size);
    }
    field_->setFocus();
}

// Shows a message on the snack bar host found from the parent widget, not on the dialog. It does
// nothing when the dialog is hidden, as when a search ends after the user closed it, or when there
// is no host.
void WebSearchDialog::notify(const QString& message)
{
    if (!isVisible())
        return;
    if (SnackBarHost* host = findSnackBarHost(parentWidget()))
        host->showSnackBar(message, kNoticeTime, SnackBarColor::red);
}

bool WebSearchDialog::isSelected(int row) const { return selectedRows_.contains(row); }

// Resets all state of the previous search, draws the waiting page, then starts the query. A query
// that is blank after trimming returns before the reset, so the old results stay.
void WebSearchDialog::performSearch()
{
    const QString query = field_->text().trimmed();
    if (query.isEmpty())
        return;
    searching_ = true;
    results_.clear();
    viewed_.reset();
    failed_.clear();
    // Ticks are row numbers, which would point at other hits or past the end once results_
    // changes.
    selectedRows_.clear();
    selected_.clear();
    loadingPage_ = false;
    loadingUrl_.clear();
    currentRow_ = -1;
    setViewerShown(false);
    buildSearchResults();
    updateHeader();
    // Started here and left to run; the dialog may close before it ends.
    [](QPointer<WebSearchDialog> self, web::WebSearchService service, QString query) -> QCoro::Task<> {
        // Stays unset only when the search throws. A search that succeeds with no hits sets an
        // empty list, so it shows the empty page without a failure notice.
        std::optional<QList<web::WebSearchResult>> found;
        QString error;
        try {
            found = co_await service.performWebSearch(query);
        } catch (const std::exception& e) {
            error = web::printedError(e);
        }
        // The dialog may be destroyed during the await, which makes the QPointer null. The
        // coroutine works on its own copies of the service and query, and must not touch members
        // before this check.
        if (!self)
            co_return;
        // Must be cleared before the rebuild below, since buildSearchResults draws the waiting
        // page for as long as it is set.
        self->searching_ = false;
        if (found) {
            self->results_ = *found;
        } else {
            vlog::warn("검색 실패: ", error);
            self->results_.clear();
            self->notify(QStringLiteral("RateLimit 초과, 잠시 기다렸다가 다시 시도하세요"));
        }
        self->selectedRows_.clear();
        self->selected_.clear();
        self->failed_.clear();
        self->buildSearchResults();
        self->updateHeader();
    }(this, service_, query);
}

// Loads one hit's page into the viewer. A URL that failed is remembered in failed_ and is not
// tried again until a new search empties that set. The first rebuild puts a spinner on the row
// being loaded, the last one removes it or marks the row as failed.
void WebSearchDialog::fetchWebContent(const QString& url)
{
    if (failed_.contains(url))
        return;
    loadingPage_ = true;
    loadingUrl_ = url;
    buildSearchResults();
    [](QPointer<WebSearchDialog> self, web::WebSearchService service, QString url) -> QCoro::Task<> {
        // Left unset when the fetch throws. The exception is dropped here because the row itself
        // reports the failure.
        std::optional<web::WebPageContent> page;
        try {
            page = co_await service.extractWebPageContent(url);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        self->loadingPage_ = false;
        if (self->loadingUrl_ == url)
            self->loadingUrl_.clear();
        if (page) {
            // Set before the viewer is filled, because buildSafeMarkdownWrapper reads the page
            // from viewed_ and shows nothing without it.
            self->viewed_ = *page;
            self->buildSafeMarkdownWrapper();
            self->setViewerShown(true);
        } else {
            self->failed_.insert(url);
        }
        self->buildSearchResults();
    }(this, service_, url);
}

void WebSearchDialog::openWebUrl(const QString& url)
{
    if (url.trimmed().isEmpty()) {
        notify(QStringLiteral("유효하지 않은 URL입니다"));
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // Hits come from web pages: only web addresses go to the system.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        notify(QStringLiteral("URL을 열 수 없습니다: ") + url);
        return;
    }
    try {
        if (!platform::systemUrlOpener().open(address))
            notify(QStringLiteral("URL을 열 수 없습니다: ") + url);
    } catch (const std::exception& e) {
        notify(QStringLiteral("URL 열기 오류: ") + web::printedError(e));
    }
}

// Keeps the hits in the order they were ticked, not in list order: ticking row 2 and then row 0
// gives rows 2, 0. Removing the row first means it can't appear twice. The row must be a valid
// index into results_. The rows are not rebuilt here, because a clicked check box already shows
// its new state.
void WebSearchDialog::toggleResultSelection(int row, bool ticked)
{
    selectedRows_.removeAll(row);
    if (ticked)
        selectedRows_.append(row);
    selected_.clear();
    for (int r : selectedRows_)
        selected_.append(results_[r]);
    updateHeader();
}

// Closes the dialog as accepted and leaves selected_ filled. With nothing ticked the dialog stays
// open.
void WebSearchDialog::handleSelection()
{
    vlog::info("🔥 _handleSelection 호출됨! 선택된 결과: ", selected_.size(), "개");
    if (selected_.isEmpty()) {
        vlog::info("⚠️ 선택된 결과가 없음");
        return;
    }
    vlog::info("🔍 웹 검색 결과 반환:");
    vlog::info("   선택된 결과 개수: ", selected_.size());
    accept();
}

// Fits the header to the column width and the number of ticked hits. With none ticked both select
// controls are hidden; otherwise a column of 200 pixels or more gets the labelled button, and one
// of 199 gets the icon with the count beside it.
void WebSearchDialog::updateHeader()
{
    const bool narrow = resultsTitle_->parentWidget() && resultsTitle_->parentWidget()->width() < kNarrowHeader;
    QFont font = resultsTitle_->font();
    font.setPixelSize(narrow ? 14 : 16);
    resultsTitle_->setFont(font);
    const qsizetype count = selected_.size();
    selectButton_->setText(QStringLiteral("선택 (%1)").arg(count));
    selectButton_->setVisible(count > 0 && !narrow);
    selectIcon_->setText(QString::number(count));
    selectIcon_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    selectIcon_->setVisible(count > 0 && narrow);
}

// Recreates the result area as one of three pages: a spinner while searching, a hint when there
// are no hits, or the list. Ticks, the current row, failures and the loading mark are read back
// from the members, so nothing may be kept in the row widgets alone.
void WebSearchDialog::buildSearchResults()
{
    searchButton_->setEnabled(!searching_);
    searchButton_->setText(searching_ ? QString() : QStringLiteral("검색"));
    searchSpinner_->setVisible(searching_);
    while (resultArea_->count() > 0) {
        QWidget* old = resultArea_->widget(0);
        resultArea_->removeWidget(old);
        // Deletion is put off because a click on a row can lead here through eventFilter, while
        // that row is still handling its event.
        old->deleteLater();
    }
    // These pointers refer to widgets about to be deleted. The list is filled again below in the
    // order of results_, so an index in one is valid in the other; eventFilter relies on that.
    rows_.clear();
    resultList_ = nullptr;
    if (searching_) {
        auto* page = new QWidget;
        auto* center = new QVBoxLayout(page);
        center->addWidget(new CustomLoadingIndicator(32, kLink), 0, Qt::AlignCenter);
        resultArea_->addWidget(page);
        return;
    }
    if (results_.isEmpty()) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("webResultsEmpty"));
        auto* center = new QVBoxLayout(page);
        center->addStretch();
        auto* icon = new QLabel;
        icons::setLabelIcon(icon, icons::material::search, 48, kMuted);
        center->addWidget(icon, 0, Qt::AlignCenter);
        QLabel* hint = label(QStringLiteral("검색어를 입력하여 웹에서 정보를 찾아보세요"), kMuted, 14);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        center->addWidget(hint);
        center->addStretch();
        resultArea_->addWidget(page);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    resultList_ = new QVBoxLayout(list);
    resultList_->setContentsMargins(0, 0, 4, 0);
    resultList_->setSpacing(8);
    for (int i = 0; i < results_.size(); ++i) {
        const web::WebSearchResult& hit = results_[i];
        const bool failed = failed_.contains(hit.url);
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("webResultRow_%1").arg(i));
        row->setProperty("failed", failed);
        row->setCursor(failed ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // Failure outranks the keyboard position, so a failed row keeps its red border even when
        // it is the current one.
        const QColor border = failed ? kFailed : (i == currentRow_ ? kLink : palette::darkField);
        const QColor fill = failed ? QColor(kFailed.red(), kFailed.green(), kFailed.blue(), 30) : kSurface;
        row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                               .arg(row->objectName(), css(fill), css(border)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 10, 10, 10);
        // A failed row gets no check box, and keyPressEvent likewise ignores Space on it.
        if (!failed) {
            auto* tick = new QCheckBox;
            tick->setObjectName(QStringLiteral("webResultCheck_%1").arg(i));
            // Set before the signal is connected, so that restoring a tick doesn't call
            // toggleResultSelection and change the tick order.
            tick->setChecked(isSelected(i));
            tick->setFocusPolicy(Qt::NoFocus);
            connect(tick, &QCheckBox::toggled, this, [this, i](bool on) { toggleResultSelection(i, on); });
            line->addWidget(tick, 0, Qt::AlignTop);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* titleLine = new QHBoxLayout;
        QLabel* title = label(hit.title, failed ? kFailed : kText, 14, true);
        title->setObjectName(QStringLiteral("webResultTitle_%1").arg(i));
        if (failed) {
            QFont f = title->font();
            f.setStrikeOut(true);
            title->setFont(f);
        }
        // Comes after the strike-out font is set, since the height is worked out from the label's
        // font.
        limitLines(title, 2);
        titleLine->addWidget(title, 1);
        QToolButton* browser = iconButton(icons::material::openInNew, kMuted, QStringLiteral("외부 브라우저에서 열기"),
                                          QStringLiteral("webResultOpen_%1").arg(i));
        connect(browser, &QToolButton::clicked, this, [this, url = hit.url] { openWebUrl(url); });
        titleLine->addWidget(browser, 0, Qt::AlignTop);
        texts->addLayout(titleLine);
        QLabel* address = label(hit.url, failed ? kFailed : kLink, 12);
        address->setTextFormat(Qt::PlainText);
        address->setMaximumWidth(QWIDGETSIZE_MAX);
        // An explicit minimum overrides the label's size hint, which 0 would not do. A long URL is
        // then clipped instead of forcing the column wider.
        address->setMinimumWidth(1);
        texts->addWidget(address);
        if (failed) {
            texts->addWidget(label(QStringLiteral("내용 추출 실패"), kFailed, 12, true));
        } else if (!hit.snippet.isEmpty()) {
            QLabel* snippet = label(hit.snippet, kMuted, 12);
            limitLines(snippet, 3);
            texts->addWidget(snippet);
        }
        line->addLayout(texts, 1);
        if (failed) {
            auto* error = new QLabel;
            icons::setLabelIcon(error, icons::material::error, 20, kFailed);
            line->addWidget(error);
        } else if (loadingPage_ && loadingUrl_ == hit.url) {
            line->addWidget(new CustomLoadingIndicator(18, kLink));
        } else {
            auto* arrow = new QLabel;
            icons::setLabelIcon(arrow, icons::material::arrowForward, 18, kMuted);
            line->addWidget(arrow);
        }
        // Labels pass on mouse events they don't use, so clicking the text reaches the row and
        // this filter. The check box and the browser button handle their own clicks.
        row->installEventFilter(this);
        rows_.append(row);
        resultList_->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    resultList_->addStretch();
    scroll->setWidget(list);
    resultArea_->addWidget(scroll);
}

// Builds the parts of the viewer that stay, and is called once from the constructor. viewerBody_
// is left empty here and refilled by buildSafeMarkdownWrapper for each page or mode change.
void WebSearchDialog::buildContentViewer()
{
    auto* column = new QVBoxLayout(viewer_);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = new QHBoxLayout;
    viewerTitle_ = label(QString(), kText, 15, true);
    viewerTitle_->setObjectName(QStringLiteral("webViewerTitle"));
    limitLines(viewerTitle_, 2);
    header->addWidget(viewerTitle_, 1);
    const auto toggle = [&](const QString& text, const QString& name, bool markdown) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %3; color: %1; border: none; padding: 4px 10px; }"
                                        "QPushButton:checked { background: %2; color: white; }")
                             .arg(css(kMuted), css(themecolors::blue600), css(palette::darkField)));
        // Uses clicked rather than toggled, because buildSafeMarkdownWrapper calls setChecked,
        // which emits toggled and would start another rebuild. That call also checks the button
        // again when the user clicks the mode already active.
        connect(b, &QPushButton::clicked, this, [this, markdown] {
            showMarkdown_ = markdown;
            buildSafeMarkdownWrapper();
        });
        header->addWidget(b);
        return b;
    };
    mdButton_ = toggle(QStringLiteral("MD"), QStringLiteral("webViewerMarkdown"), true);
    txtButton_ = toggle(QStringLiteral("TXT"), QStringLiteral("webViewerText"), false);
    QToolButton* close = iconButton(icons::material::close, kMuted, QString(), QStringLiteral("webViewerClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Only the page data is dropped; the old text stays in the widgets while the viewer slides
        // shut.
        viewed_.reset();
        setViewerShown(false);
    });
    header->addWidget(close);
    column->addLayout(header);
    viewerUrl_ = label(QString(), kLink, 12);
    viewerUrl_->setTextFormat(Qt::PlainText);
    column->addWidget(viewerUrl_);
    viewerBody_ = new QVBoxLayout;
    column->addLayout(viewerBody_, 1);
}

// Refills the viewer body from viewed_ in the mode given by showMarkdown_, and sets the two mode
// buttons to match. Without a page the body is left empty.
void WebSearchDialog::buildSafeMarkdownWrapper()
{
    mdButton_->setChecked(showMarkdown_);
    txtButton_->setChecked(!showMarkdown_);
    while (QLayoutItem* item = viewerBody_->takeAt(0)) {
        // takeAt hands over the layout item, but deleting the item doesn't delete its widget, so
        // each is released separately. The widget goes later, once its pending events are done.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (!viewed_)
        return;
    viewerTitle_->setText(viewed_->title);
    viewerUrl_->setText(viewed_->url);
    auto* text = new QTextBrowser;
    text->setObjectName(QStringLiteral("webViewerBody"));
    // Clicking a link inside the page must not make the viewer navigate away from the extracted
    // text.
    text->setOpenLinks(false);
    text->setFrameShape(QFrame::NoFrame);
    text->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(css(kText)));
    bool rendered = false;
    if (showMarkdown_) {
        text->document()->setMarkdown(viewed_->markdown, QTextDocument::MarkdownDialectGitHub);
        // Counts as failed only when the Markdown has text but the document came out empty.
        // Markdown of blanks alone passes, giving an empty view without the notice.
        rendered = !text->document()->isEmpty() || viewed_->markdown.trimmed().isEmpty();
        // Thin borders around table cells.
        for (QTextFrame* frame : text->document()->rootFrame()->childFrames()) {
            // Only frames directly under the root are visited, so a table inside another frame
            // would keep its own format.
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                // format() returns a copy; the changes take effect only through setFormat below.
                QTextTableFormat format = table->format();
                format.setBorder(1);
                format.setBorderBrush(palette::darkTableLine);
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setBorderCollapse(true);
                format.setCellPadding(4);
                table->setFormat(format);
            }
        }
        if (!rendered) {
            QLabel* notice = label(QStringLiteral("마크다운 렌더링에 실패했습니다. 텍스트 모드로 표시됩니다."), kNotice, 12);
            notice->setWordWrap(true);
            viewerBody_->addWidget(notice);
        }
    }
    // Plain text serves both the TXT mode and the fallback after failed Markdown, where it appears
    // under the notice.
    if (!showMarkdown_ || !rendered)
        text->setPlainText(viewed_->content);
    viewerBody_->addWidget(text, 1);
}

// Slides the viewer open or shut by animating its maximum width. Filling or clearing its content
// is up to the caller.
void WebSearchDialog::setViewerShown(bool shown)
{
    const QScreen* screen = this->screen();
    // The open width is 0.4 of the available screen width, not of the dialog: 1500 pixels give
    // 600. Without a screen it stays 0.
    const int width = shown && screen ? int(screen->availableGeometry().width() * 0.4) : 0;
    viewerAnimation_->stop();
    // Starts from the width reached so far, so closing a half-open viewer continues from there
    // without a jump.
    viewerAnimation_->setStartValue(viewer_->maximumWidth());
    viewerAnimation_->setEndValue(width);
    viewer_->setMinimumWidth(0);
    viewerAnimation_->start();
    columns_->setSpacing(shown ? kColumnGap : 0);
}

// Moves the keyboard position, redraws the rows to show the new border and scrolls to the row.
// Out-of-range numbers are allowed: with 10 hits, row 10 becomes 9. The check for an empty list
// has to come first, because std::clamp needs an upper bound no lower than 0.
void WebSearchDialog::setCurrentRow(int row)
{
    if (results_.isEmpty())
        return;
    currentRow_ = std::clamp(row, 0, int(results_.size()) - 1);
    buildSearchResults();
    if (auto* scroll = qobject_cast<QScrollArea*>(resultArea_->currentWidget()))
        if (currentRow_ < rows_.size())
            scroll->ensureWidgetVisible(rows_[currentRow_]);
    // The focus goes to the dialog itself, so the following keys arrive in keyPressEvent and not
    // in the search field.
    setFocus();
}

// Handles keys in the search field and clicks on the rows. Returning true stops the event there,
// so Enter in the field doesn't travel on to the dialog's own key handling.
bool WebSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            performSearch();
            return true;
        }
        if (key->key() == Qt::Key_Down && !results_.isEmpty()) {
            // Down leaves the field for the list, at the first row or just after the row that was
            // current before.
            setCurrentRow(currentRow_ < 0 ? 0 : currentRow_ + 1);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A watched object that is not a frame casts to null, which is not in rows_, so indexOf
        // gives -1 and the event goes on to the base class.
        const int row = int(rows_.indexOf(qobject_cast<QFrame*>(watched)));
        if (row >= 0 && row < results_.size()) {
            fetchWebContent(results_[row].url);
            return true;
        }
    }
    return AppDialog::eventFilter(watched, event);
}

// Drives the list while the dialog itself has the focus. Keys not listed here go to AppDialog.
// Enter opens the current page and doesn't accept the dialog; accepting goes through
// handleSelection.
void WebSearchDialog::keyPressEvent(QKeyEvent* event)
{
    // currentRow_ is -1 while no row is current, so Space and Enter then do nothing.
    const bool inList = currentRow_ >= 0 && currentRow_ < results_.size();
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(currentRow_ + 1);
        return;
    case Qt::Key_Up:
        // Up from the first row leaves the list: the position goes back to -1, the highlight is
        // redrawn away and typing continues in the field.
        if (currentRow_ <= 0) {
            currentRow_ = -1;
            buildSearchResults();
            field_->setFocus();
        } else {
            setCurrentRow(currentRow_ - 1);
        }
        return;
    case Qt::Key_Space:
        if (inList && !failed_.contains(results_[currentRow_].url)) {
            toggleResultSelection(currentRow_, !isSelected(currentRow_));
            // Unlike a mouse click, Space doesn't touch the check box, so the rows are rebuilt to
            // show the new tick.
            buildSearchResults();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inList)
            fetchWebContent(results_[currentRow_].url);
        return;
    default:
        AppDialog::keyPressEvent(event);
    }
}

void WebSearchDialog::resizeEvent(QResizeEvent* event)
{
    AppDialog::resizeEvent(event);
    // The choice between the labelled button and the icon depends on the width, so it is made
    // again after each resize.
    updateHeader();
}

} // namespace vantorel::common
