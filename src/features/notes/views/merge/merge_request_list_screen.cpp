/*
 * Shows a note's merge requests as cards grouped by day, with a filter by creator. State changes,
 * whether new data from the provider, the panel opening or a user being picked, end in rebuild(),
 * which replaces the whole content widget from the provider's current value and the fields
 * panelOpen_, selectedUser_ and isHistory_. Two things update in place: creator profiles, which
 * arrive on their own and refill their row or card line, and the panel's search, which only shows
 * and hides rows. A tap on a card pushes the request's page and waits for its result; an approval
 * closes this page too.
 */
#include "features/notes/views/merge/merge_request_list_screen.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/services/navigator.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/views/merge/merge_screen.h"
#include "features/notes/views/merge/profile_watch.h"
#include "features/users/view_models/user_view_model.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

const QString kDayPattern = QStringLiteral("MMM d, yyyy");
// The width is fixed, but the height is an upper limit: a panel with few users is shorter.
const QSize kPanelSize(320, 450);
// Measured from the top left corner of the dim layer, which is the panel's parent.
const QPoint kPanelPlace(130, 50);

QLabel* centred(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget* centredSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, box), 0, Qt::AlignCenter);
    return box;
}

// A widget that runs `onClick` when pressed.
class Clickable : public QFrame {
public:
    Clickable(std::function<void()> onClick, QWidget* parent) : QFrame(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the release of the left button inside the widget, so a press that is dragged off
    // before letting go does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// The dim layer over the body, kept at the body's size.
class DimLayer : public Clickable {
public:
    // The parent must not be null: its size is taken here and its events are watched from then on.
    DimLayer(std::function<void()> onClick, QWidget* parent) : Clickable(std::move(onClick), parent)
    {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The layer sits in no layout, so nothing else would resize it. rebuild() creates it while
        // the content has not been laid out yet, and the content's first resize gives it its real
        // size.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False lets the parent go on to handle its own events.
        return false;
    }
};

struct StatusLook {
    icons::Glyph glyph;
    QColor color;
};

// Any status other than open or merged gets the red cancel look, unknown ones included.
StatusLook statusLook(const QString& status)
{
    if (status == QLatin1String("open"))
        return {icons::fa::codeMerge, colors::blue};
    if (status == QLatin1String("merged"))
        return {icons::material::checkCircle, colors::green};
    return {icons::material::cancel, colors::red};
}

} // namespace

// The container is kept by reference and so must outlive the screen. The base page is constructed
// first, which rebuild() relies on for body().
MergeRequestListScreen::MergeRequestListScreen(state::ProviderContainer& container, QString noteId, bool isHistory,
                                               QWidget* parent)
    : MergePage(isHistory ? QStringLiteral("History") : QStringLiteral("머지 요청 목록"),
                QStringLiteral("MergeRequestListScreen"), parent),
      container_(container), noteId_(std::move(noteId)), isHistory_(isHistory)
{
    container_.watch(mergeRequestsProvider(noteId_), this, [this](const auto&) { rebuild(); });
    // Fills the page from whatever the provider holds now, which may be just the spinner.
    rebuild();
}

// Uses the largest unit that fits and drops the rest: 5400 seconds is "1 hour ago" and 172800 is
// "2 days ago". Less than a minute gives "just now", and so does a creation time ahead of `now`,
// where the difference is negative.
QString MergeRequestListScreen::timeAgo(const QDateTime& createdAt, const QDateTime& now)
{
    const qint64 seconds = createdAt.secsTo(now);
    const auto phrase = [](qint64 count, const char* unit) {
        return QString::number(count) + QLatin1String(unit) + (count > 1 ? QStringLiteral("s") : QString()) +
               QStringLiteral(" ago");
    };
    if (seconds >= 86400)
        return phrase(seconds / 86400, " day");
    if (seconds >= 3600)
        return phrase(seconds / 3600, " hour");
    if (seconds >= 60)
        return phrase(seconds / 60, " minute");
    return QStringLiteral("just now");
}

// Groups by calendar day, newest day first; within a day the requests keep the order of the input.
// The days stay QDate values until they are sorted, because their formatted text would sort by
// month name.
QList<std::pair<QString, QList<MergeRequestModel>>> MergeRequestListScreen::groupByDate(
    const QList<MergeRequestModel>& requests)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QList<std::pair<QDate, QList<MergeRequestModel>>> days;
    for (const MergeRequestModel& r : requests) {
        // The day in the viewer's time zone, so a request made late in the evening elsewhere can
        // fall under the next day here.
        const QDate day = r.createdAt.toLocalTime().date();
        auto it = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.first == day; });
        if (it == days.end())
            days.append({day, {r}});
        else
            it->second.append(r);
    }
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<std::pair<QString, QList<MergeRequestModel>>> groups;
    for (auto& [day, list] : days)
        groups.append({english.toString(day, kDayPattern), std::move(list)});
    return groups;
}

// Each opening starts with an empty search; closing leaves the old text, which the next opening
// clears.
void MergeRequestListScreen::setPanelOpen(bool open)
{
    panelOpen_ = open;
    if (open)
        search_.clear();
    rebuild();
}

// nullopt stands for all users. Picking also closes the panel, so that one rebuild shows both
// changes.
void MergeRequestListScreen::selectUser(std::optional<QString> userId)
{
    selectedUser_ = std::move(userId);
    panelOpen_ = false;
    rebuild();
}

// A profile that is loading again or has failed counts as unknown, even if an older value is still
// there, and gives the fallback name.
QString MergeRequestListScreen::userName(const QString& userId) const
{
    const auto value = container_.read(users::usersProvider(userId));
    if (const auto* profile = value.valueOrNull(); profile && !value.hasError() && !value.isLoading())
        return profile->userName;
    return QStringLiteral("User");
}

// Everything hangs below content_, the dim layer and its panel included, so replacing that one
// widget leaves nothing of the previous state on screen.
void MergeRequestListScreen::rebuild()
{
    if (content_) {
        // Hidden at once, because deletion waits for the event loop and a visible old content
        // would share the body with the new one.
        content_->hide();
        content_->deleteLater(); // a tap inside it may be running
    }
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("mergeListContent"));
    body()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    // The old field goes away with the old content; buildUserDropdown sets this again if the panel
    // is open.
    searchField_ = nullptr;

    const auto value = container_.read(mergeRequestsProvider(noteId_));
    // An error wins over any value still held from before.
    if (value.hasError()) {
        column->addWidget(centred(QStringLiteral("Error: ") + value.error()->message(), QStringLiteral("mergeListError"), content_));
        return;
    }
    // The spinner is for the first load. During a reload that still has a value, the list stays
    // visible.
    if (value.isLoading() && !value.hasValue()) {
        column->addWidget(centredSpinner(content_));
        return;
    }
    // The history shows requests of every status, the normal list just the open ones.
    QList<MergeRequestModel> kept;
    for (const MergeRequestModel& r : value.value())
        if (isHistory_ || r.status == QLatin1String("open"))
            kept.append(r);
    // Collected before the user filter is applied; otherwise the panel would offer only the user
    // already selected. Each creator appears once, in order of first appearance.
    QStringList users;
    for (const MergeRequestModel& r : kept)
        if (!users.contains(r.creatorId))
            users.append(r.creatorId);
    if (selectedUser_)
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& r) { return r.creatorId != *selectedUser_; }),
                   kept.end());
    if (kept.isEmpty()) {
        column->addWidget(centred(isHistory_ ? QStringLiteral("히스토리가 없습니다.") : QStringLiteral("머지 요청이 없습니다."),
                                  QStringLiteral("mergeListEmpty"), content_));
        return;
    }

    column->addWidget(buildFilterBar(content_));
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("mergeListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 8, 16, 16);
    listColumn->setSpacing(8);
    for (const auto& [day, requests] : groupByDate(kept)) {
        // The date header: a thin rule on each side of the day.
        auto* header = new QHBoxLayout;
        // The first pass adds a rule and the label, the second the other rule. Equal stretch on
        // both rules keeps the label centred.
        for (int side = 0; side < 2; ++side) {
            auto* rule = new QFrame(list);
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey300.name()));
            header->addWidget(rule, 1);
            if (side == 0) {
                auto* label = new QLabel(QStringLiteral("Commits on ") + day, list);
                label->setObjectName(QStringLiteral("mergeDayHeader"));
                label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colors::grey700.name()));
                header->addWidget(label);
            }
        }
        listColumn->addLayout(header);
        for (const MergeRequestModel& r : requests)
            listColumn->addWidget(buildMergeRequestCard(r, list));
        listColumn->addSpacing(12);
    }
    // Takes up the spare height, so a few cards stay at the top and are not spread over the page.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Built last and raised, since it has to cover the filter bar and the list. It is in no layout
    // and floats over them.
    if (panelOpen_) {
        QWidget* panel = buildUserDropdown(users, content_);
        panel->raise();
    }
}

// The button's text and arrow are snapshots of selectedUser_ and panelOpen_; a rebuild brings them
// up to date.
QWidget* MergeRequestListScreen::buildFilterBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 4);
    auto* icon = new QLabel(bar);
    icons::setLabelIcon(icon, icons::material::filterList, 20, colors::grey700);
    row->addWidget(icon);
    row->addWidget(new QLabel(QStringLiteral(" Filter by user"), bar));
    auto* button = new QPushButton(bar);
    button->setObjectName(QStringLiteral("mergeUserFilter"));
    button->setText(selectedUser_ ? userName(*selectedUser_) : QStringLiteral("All users"));
    button->setIcon(icons::icon(panelOpen_ ? icons::material::expandLess : icons::material::expandMore, colors::lightBlue));
    // Puts the arrow to the right of the name.
    button->setLayoutDirection(Qt::RightToLeft);
    connect(button, &QPushButton::clicked, this, [this] { setPanelOpen(!panelOpen_); });
    row->addWidget(button);
    row->addStretch(1);
    return bar;
}

// Builds a row for each user up front, but a row appears only once its profile has loaded. The
// returned layer carries the panel as its child.
QWidget* MergeRequestListScreen::buildUserDropdown(const QStringList& users, QWidget* parent)
{
    // The dim layer over the whole body; a tap on it closes the panel.
    auto* dim = new DimLayer([this] { QTimer::singleShot(0, this, [this] { setPanelOpen(false); }); }, parent);
    dim->setObjectName(QStringLiteral("mergeUserDim"));
    dim->setCursor(Qt::ArrowCursor);
    dim->setStyleSheet(
        QStringLiteral("#mergeUserDim { background: %1; }").arg(common::palette::mergeUserDim.name(QColor::HexArgb)));
    auto* card = new QFrame(dim);
    card->setObjectName(QStringLiteral("mergeUserPanel"));
    card->setStyleSheet(QStringLiteral("#mergeUserPanel { background: white; border-radius: 8px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(common::palette::mergeUserShadow);
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    searchField_ = new QLineEdit(card);
    searchField_->setObjectName(QStringLiteral("mergeUserSearch"));
    searchField_->setPlaceholderText(QStringLiteral("Find a user..."));
    column->addWidget(searchField_);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey300.name()));
    column->addWidget(divider);
    auto* scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(2);
    // Guarded pointers, because the search handler keeps its own copy of this list and must not
    // touch a row that has been destroyed.
    QList<QPointer<QWidget>> rowWidgets;
    for (const QString& id : users) {
        // The selection is put off until the mouse event is over, since selectUser replaces the
        // content this row belongs to. With the screen as context, the timer is dropped if the
        // screen goes first.
        auto* row = new Clickable([this, id] { QTimer::singleShot(0, this, [this, id] { selectUser(id); }); }, rows);
        row->setObjectName(QStringLiteral("mergeUserRow:") + id);
        row->hide(); // no space while the profile loads or failed
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        merge::watchProfile(container_, id, row, [this, row, layout, id](const merge::ProfileValue& value) {
            // The callback can run again for the same row, so the earlier content is removed
            // first. It is deleted directly, which leaves nothing of it in the row.
            while (QLayoutItem* item = layout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            const auto* profile = value.valueOrNull();
            if (!profile || value.isLoading() || value.hasError()) {
                // An invalid matchText marks a row without a usable profile; the search handler
                // skips such rows and so cannot bring them back.
                row->setProperty("matchText", QVariant());
                row->hide();
                return;
            }
            // Name and email in lower case, parted by a null character. The two are searched
            // separately, so a query cannot match across the end of the name and the start of the
            // email.
            row->setProperty("matchText", profile->userName.toLower() + QChar(0) + profile->email.toLower());
            const bool selected = selectedUser_ == id;
            row->setStyleSheet(selected ? QStringLiteral("QFrame { background: %1; border-radius: 4px; }")
                                              .arg(common::palette::mergeUserSelected.name())
                                        : QString());
            layout->addWidget(merge::profileRow(*profile, 28, row), 1);
            if (selected) {
                auto* check = new QLabel(row);
                icons::setLabelIcon(check, icons::material::check, 18, colors::blue);
                layout->addWidget(check);
            }
            const QString text = row->property("matchText").toString();
            // A profile may arrive after the user has begun to type, so the current query is
            // applied here as well.
            row->setVisible(search_.isEmpty() || text.section(QChar(0), 0, 0).contains(search_) ||
                            text.section(QChar(0), 1).contains(search_));
        });
        rowsColumn->addWidget(row);
        rowWidgets.append(row);
    }
    rowsColumn->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    auto* divider2 = new QFrame(card);
    divider2->setFrameShape(QFrame::HLine);
    divider2->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey300.name()));
    column->addWidget(divider2);
    auto* all = new QPushButton(QStringLiteral("View commits for all users"), card);
    all->setObjectName(QStringLiteral("mergeAllUsers"));
    all->setIcon(icons::icon(icons::material::people, colors::blue));
    all->setStyleSheet(QStringLiteral("color: %1; text-align: left;").arg(colors::blue.name()));
    // Deferred like the row clicks, because it too ends in a rebuild.
    connect(all, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { selectUser(std::nullopt); }); });
    column->addWidget(all);

    // Only toggles the existing rows. A rebuild here would replace the field being typed in and
    // lose its text and focus.
    connect(searchField_, &QLineEdit::textChanged, this, [this, rowWidgets](const QString& text) {
        // Lower case to match matchText: "LEE" becomes "lee" and finds a user named Mina Lee.
        search_ = text.toLower();
        for (const QPointer<QWidget>& row : rowWidgets) {
            if (!row)
                continue;
            const QVariant match = row->property("matchText");
            if (!match.isValid())
                continue;
            const QString m = match.toString();
            row->setVisible(search_.isEmpty() || m.section(QChar(0), 0, 0).contains(search_) ||
                            m.section(QChar(0), 1).contains(search_));
        }
    });
    // As tall as its rows, at most the panel's height.
    scroll->setMinimumHeight(std::min(300, int(users.size()) * 48));
    card->setFixedWidth(kPanelSize.width());
    // The scroll area asks for 48 per user up to 300: 3 users make 144, while 7 would make 336 and
    // stop at 300. The card's hint includes that, and the card itself ends at 450.
    card->setGeometry(QRect(kPanelPlace, QSize(kPanelSize.width(), std::min(kPanelSize.height(), card->sizeHint().height()))));
    dim->show();
    searchField_->setFocus();
    return dim;
}

// Builds one card from a request. Its title, status and description are set here for good; the
// line with the creator is filled in later, when the profile is known.
QWidget* MergeRequestListScreen::buildMergeRequestCard(const MergeRequestModel& request, QWidget* parent)
{
    // The handler holds its own copy of the request, because the list it comes from is local to
    // rebuild().
    auto* card = new Clickable(
        [this, request] { async::runDetached([this, request] { return openRequest(request); }, "opening a merge request"); },
        parent);
    card->setObjectName(QStringLiteral("mergeRequestCard:") + request.id);
    // The id selector keeps the border off the labels inside. A bare colon in it would start a
    // pseudo-state, so the one in the object name is escaped.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(QString(card->objectName()).replace(QLatin1Char(':'), QStringLiteral("\\:")),
                                 colors::grey50.name(), colors::grey300.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    const StatusLook look = statusLook(request.status);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("mergeCardIcon"));
    icons::setLabelIcon(icon, look.glyph, 18, look.color);
    icon->setProperty("glyph", int(look.glyph.codePoint));
    first->addWidget(icon);
    auto* title = new QLabel(request.title, card);
    title->setObjectName(QStringLiteral("mergeCardTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    first->addWidget(title, 1);
    auto* status = new QLabel(request.status.toUpper(), card);
    status->setObjectName(QStringLiteral("mergeCardStatus"));
    status->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px; padding: 1px 9px; font-size: 11px; font-weight: 600;")
                              .arg(look.color.name()));
    first->addWidget(status);
    column->addLayout(first);
    auto* description = new QLabel(card);
    description->setObjectName(QStringLiteral("mergeCardDescription"));
    description->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey600.name()));
    description->setWordWrap(true);
    // Room for two lines of text and 2 pixels more; a longer description is cut off.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
    description->setText(request.description);
    column->addWidget(description);

    auto* line = new QWidget(card);
    line->setObjectName(QStringLiteral("mergeCardRequester"));
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(6);
    // Copied out because the callback runs after the reference to the request may have gone.
    const QDateTime createdAt = request.createdAt;
    merge::watchProfile(container_, request.creatorId, line, [line, lineLayout, createdAt](const merge::ProfileValue& value) {
        // Each new profile value redraws the line from scratch, so the spinner gives way to the
        // name or the error.
        while (QLayoutItem* item = lineLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (value.hasError()) {
            auto* error = new QLabel(QStringLiteral("Error loading user"), line);
            error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::red.name()));
            lineLayout->addWidget(error);
        } else if (value.isLoading() || !value.hasValue()) {
            lineLayout->addWidget(new common::CustomLoadingIndicator(14, std::nullopt, line));
        } else {
            lineLayout->addWidget(common::personAvatar(20, common::avatarPicture(value.value().avatarUrl, value.value().hasAvatar), line));
            auto* name = new QLabel(value.value().userName, line);
            name->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 12px;"));
            lineLayout->addWidget(name);
            // The age is worked out when the profile value arrives and does not tick on by itself.
            auto* age = new QLabel(QStringLiteral("authored ") + timeAgo(createdAt, QDateTime::currentDateTime()), line);
            age->setObjectName(QStringLiteral("mergeCardAge"));
            age->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
            lineLayout->addWidget(age);
        }
        lineLayout->addStretch(1);
    });
    column->addWidget(line);
    return card;
}

// Takes the request by value, so that it stays valid while the coroutine is suspended.
QCoro::Task<> MergeRequestListScreen::openRequest(MergeRequestModel request)
{
    QPointer<MergeRequestListScreen> self(this);
    common::Navigator* router = common::Navigator::of(this);
    // Without a page stack there is nowhere to push to, so the tap does nothing and no page is
    // created.
    if (!router)
        co_return;
    // The opened page gets the status as this list knew it, along with whether it was opened from
    // the history.
    auto* screen = new MergeScreen(container_, request.id, isHistory_, request.status);
    const QVariant result = co_await router->push(screen);
    // The screen may have been destroyed or closed while the other page was open. self is tested
    // first, because isClosed() would already read the object.
    if (!self || isClosed())
        co_return;
    // A page left without a result gives an empty map, so "approved" reads as false and the list
    // stays. On approval the whole result is passed on to whoever opened this list.
    if (result.toMap().value(QStringLiteral("approved")).toBool())
        close(result);
}

} // namespace vantorel::notes
