/*
 * Builds a page around one merge request and keeps it in step with provider state. When the
 * request changes, showRequest puts up a spinner or an error label, or hands the request to build,
 * which lays out the page and starts watches for the two note versions and the two people. Those
 * watches lead to the update functions, which read the providers again and take the note ids from
 * request_, so request_ has to be set before they run. In request mode a click runs decide, which
 * awaits the note view model and closes the page on success.
 */
#include "features/notes/views/merge/merge_screen.h"

#include "common/services/signed_in_user.h"
#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/view_models/note_view_model.h"
#include "features/notes/views/merge/merge_status_badge.h"
#include "features/notes/views/merge/merge_viewer.h"
#include "features/notes/views/merge/profile_watch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

QWidget* spinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, box), 0, Qt::AlignCenter);
    return box;
}

// Empties a column for refilling. Deleting a QWidgetItem does not delete its widget, so both are
// deleted, the widget first because it is reached through the item. The column must already have a
// layout, as it is dereferenced without a check.
void clear(QWidget* column)
{
    QLayout* layout = column->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QWidget* personBlock(const QString& caption, const users::UserProfileModel& profile, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, block);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colors::grey600.name()));
    column->addWidget(label);
    column->addWidget(merge::profileRow(profile, 36, block));
    return block;
}

} // namespace

MergeScreen::MergeScreen(state::ProviderContainer& container, QString mergeRequestId, bool isHistory,
                         QString requestStatus, QWidget* parent)
    : MergePage(QStringLiteral("머지 요청 상세"), QStringLiteral("MergeScreen"), parent), container_(container),
      mergeRequestId_(std::move(mergeRequestId)), isHistory_(isHistory), requestStatus_(std::move(requestStatus))
{
    // The callback ignores the value it is given, because showRequest reads the provider itself;
    // the first paint and later updates therefore take the same path.
    container_.watch(selectedMergeRequestProvider(mergeRequestId_), this, [this](const auto&) { showRequest(); });
    showRequest();
}

// Only a settled value reaches build. A value that is being reloaded counts as loading here, and
// an error wins over a value that is still held.
void MergeScreen::showRequest()
{
    const auto value = container_.read(selectedMergeRequestProvider(mergeRequestId_));
    if (value.hasValue() && !value.isLoading() && !value.hasError()) {
        // An equal request keeps the present widgets, so a notification without a real change does
        // not tear down the panes and their watches.
        if (!request_ || !(*request_ == value.value()))
            build(value.value());
        return;
    }
    // Forgetting the request makes the next settled value rebuild the page. If request A reloaded
    // and came back unchanged while request_ still held A, the comparison above would find them
    // equal and the spinner would stay. It also makes decide return early in the meantime.
    request_.reset();
    if (content_)
        content_->deleteLater();
    if (value.hasError()) {
        auto* label = new QLabel(QStringLiteral("Error: ") + value.error()->message(), this);
        label->setObjectName(QStringLiteral("mergeScreenError"));
        label->setAlignment(Qt::AlignCenter);
        content_ = label;
    } else {
        content_ = spinner(this);
    }
    body()->addWidget(content_, 1);
}

void MergeScreen::build(const MergeRequestModel& request)
{
    // Stored first, because updatePanes, updatePublisher and updateRequester dereference request_
    // at the end of this function.
    request_ = request;
    vlog::info("mergeRequest : ", request.originalNoteId.value_or(QString()), "//", request.forkedNoteId, "//",
               request.previousVersionNoteId);
    if (content_)
        content_->deleteLater();
    content_ = new QWidget(this);
    body()->addWidget(content_, 1);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(content_);
    header->setObjectName(QStringLiteral("mergeHeader"));
    header->setStyleSheet(QStringLiteral("#mergeHeader { background: %1; }").arg(colors::grey200.name()));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* publisher = new QWidget(header);
    publisher->setObjectName(QStringLiteral("mergePublisher"));
    // The publisher and requester columns start empty but need a layout now, since showPerson
    // clears and fills them through column->layout().
    new QVBoxLayout(publisher);
    auto* middle = new QWidget(header);
    auto* middleColumn = new QVBoxLayout(middle);
    auto* title = new QLabel(request.title, middle);
    title->setObjectName(QStringLiteral("mergeTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    title->setAlignment(Qt::AlignCenter);
    middleColumn->addWidget(title);
    // The badge shows the status passed to the constructor, not one read from the request, so a
    // rebuild for a changed request keeps the same text and colour.
    middleColumn->addWidget(new MergeStatusBadge(requestStatus_, middle), 0, Qt::AlignCenter);
    auto* requester = new QWidget(header);
    requester->setObjectName(QStringLiteral("mergeRequester"));
    new QVBoxLayout(requester);
    // Equal stretch gives the three parts the same share of the width, which keeps the title in
    // the middle however long the names beside it are.
    for (QWidget* w : {publisher, middle, requester})
        headerRow->addWidget(w, 1);
    column->addWidget(header);

    previousPane_ = new merge::MergePane(icons::material::description, QStringLiteral("이전 노트"),
                                         QStringLiteral("mergePreviousPane"), content_);
    forkedPane_ = new merge::MergePane(icons::fa::codeMerge, QStringLiteral("Merge 요청된 내용"),
                                       QStringLiteral("mergeForkedPane"), content_);
    column->addLayout(merge::sideBySide(previousPane_, forkedPane_, content_), 1);

    // In history mode this block is skipped, so approve_ and reject_ stay null.
    if (!isHistory_) {
        auto* bar = new QFrame(content_);
        bar->setObjectName(QStringLiteral("mergeActionBar"));
        bar->setStyleSheet(QStringLiteral("#mergeActionBar { border-top: 1px solid %1; }").arg(colors::grey300.name()));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        row->addStretch(1);
        reject_ = new QPushButton(QStringLiteral("거절"), bar);
        reject_->setObjectName(QStringLiteral("mergeReject"));
        approve_ = new QPushButton(QStringLiteral("승인"), bar);
        approve_->setObjectName(QStringLiteral("mergeApprove"));
        row->addWidget(reject_);
        row->addWidget(approve_);
        // decide returns a coroutine task and a click handler has nowhere to await it, so
        // runDetached takes it along with a description of the work.
        connect(approve_, &QPushButton::clicked, this,
                [this] { async::runDetached([this] { return decide(true); }, "approving a merge request"); });
        connect(reject_, &QPushButton::clicked, this,
                [this] { async::runDetached([this] { return decide(false); }, "rejecting a merge request"); });
        column->addWidget(bar);
    }

    // Either version arriving repaints both panes, because the right one needs both documents. The
    // explicit updatePanes call does the first paint from whatever the providers hold by then.
    const auto repaint = [this](const auto&) { updatePanes(); };
    container_.watch(selectedForkProvider(request.previousVersionNoteId), content_, repaint);
    container_.watch(selectedForkProvider(request.forkedNoteId), content_, repaint);
    updatePanes();
    // The original note id is optional; without one there is nothing to watch, and the column is
    // filled just once by the call below.
    if (request.originalNoteId)
        container_.watch(selectedNoteProvider(*request.originalNoteId), publisher,
                         [this, publisher](const auto&) { updatePublisher(publisher); });
    updatePublisher(publisher);
    container_.watch(selectedForkProvider(request.forkedNoteId), requester,
                     [this, requester](const auto&) { updateRequester(requester); });
    updateRequester(requester);
}

// The left pane shows the previous version by itself, the right one its diff to the fork. If the
// previous version fails, the left pane only logs it and keeps loading, while showDiff puts the
// error text on the right.
void MergeScreen::updatePanes()
{
    const auto previous = container_.read(selectedForkProvider(request_->previousVersionNoteId));
    const auto fork = container_.read(selectedForkProvider(request_->forkedNoteId));
    if (previous.hasError()) {
        vlog::warn("error is Here: ", previous.error()->message());
        previousPane_->showLoading();
    } else if (previous.hasValue()) {
        try {
            // The document is converted before showDocument is entered, so a malformed item throws
            // while the pane is still untouched, and the handler then switches it to loading.
            previousPane_->showDocument(merge::contentDocument(previous.value().content));
        } catch (const std::exception& e) {
            vlog::warn("error is Here: ", QString::fromUtf8(e.what()));
            previousPane_->showLoading();
        }
    } else {
        previousPane_->showLoading();
    }
    merge::showDiff(*forkedPane_, fork, previous);
}

void MergeScreen::updatePublisher(QWidget* column)
{
    const std::optional<QString> noteId = request_->originalNoteId;
    showPerson(column, noteId ? container_.read(selectedNoteProvider(*noteId)) : state::AsyncValue<NoteModel>(),
               QStringLiteral("Publisher"), false);
}

void MergeScreen::updateRequester(QWidget* column)
{
    showPerson(column, container_.read(selectedForkProvider(request_->forkedNoteId)), QStringLiteral("Merge Requester"),
               true);
}

// Works in two stages: the note gives creatorId, then a profile watch fills a slot inside the
// column. Each call clears the column first, which destroys the earlier slot, the owner given to
// the previous profile watch.
void MergeScreen::showPerson(QWidget* column, const state::AsyncValue<NoteModel>& note, const QString& caption,
                             bool showErrors)
{
    // A failure is shown as "Error: …", or (the publisher) only logged behind a loading indicator.
    const auto failed = [caption, showErrors](QWidget* at, const Error& error) -> QWidget* {
        vlog::warn(caption, ": ", error.message());
        if (showErrors)
            return new QLabel(QStringLiteral("Error: ") + error.message(), at);
        return new common::CustomLoadingIndicator(24, std::nullopt, at);
    };
    clear(column);
    if (note.hasError()) {
        column->layout()->addWidget(failed(column, *note.error()));
        return;
    }
    if (!note.hasValue()) {
        column->layout()->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, column));
        return;
    }
    auto* slot = new QWidget(column);
    new QVBoxLayout(slot);
    slot->layout()->setContentsMargins(0, 0, 0, 0);
    column->layout()->addWidget(slot);
    // The callback outlives this call, so it holds caption and failed by value. Unlike the note
    // check above, it shows the indicator during a reload even if an older profile is still held.
    merge::watchProfile(container_, note.value().creatorId, slot, [slot, caption, failed](const merge::ProfileValue& value) {
        clear(slot);
        if (value.hasError())
            slot->layout()->addWidget(failed(slot, *value.error()));
        else if (value.isLoading() || !value.hasValue())
            slot->layout()->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, slot));
        else
            slot->layout()->addWidget(personBlock(caption, value.value(), slot));
    });
}

// Sets the flag that decide tests on entry and greys out the buttons, which do not exist in
// history mode, hence the null check.
void MergeScreen::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton* b : {approve_, reject_})
        if (b)
            b->setEnabled(!busy);
}

// Runs one decision from click to close. It does nothing while another is running, before a
// request is shown, or when no user is signed in; the last applies to rejecting too, although only
// accepting passes the user id on.
QCoro::Task<> MergeScreen::decide(bool approve)
{
    if (busy_ || !request_)
        co_return;
    const QString userId = container_.read(common::signedInUserIdProvider);
    if (userId.isEmpty())
        co_return;
    // The page can be destroyed while the coroutine is suspended. The QPointer lives in the
    // coroutine frame and turns null then, so it can be tested before any member is touched again.
    QPointer<MergeScreen> self(this);
    // A copy, because showRequest may reset or replace request_ during the wait and the original
    // note id is still needed for the page's result.
    const MergeRequestModel request = *request_;
    setBusy(true);
    NoteViewModel& model = container_.notifier(noteProvider);
    std::optional<QString> failure;
    try {
        if (approve)
            co_await model.acceptMergeRequest(mergeRequestId_, userId);
        else
            co_await model.rejectMergeRequest(mergeRequestId_);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    setBusy(false);
    // A failure leaves the page open with the buttons enabled again, so the user can retry.
    if (failure) {
        common::showSnackBar(this, *failure, common::SnackBarColor::red);
        co_return;
    }
    // Only approval passes a result; noteId is an empty string if the request has no original
    // note.
    if (approve)
        close(QVariantMap{{QStringLiteral("approved"), true},
                          {QStringLiteral("noteId"), request.originalNoteId.value_or(QString())}});
    else
        close();
}

} // namespace vantorel::notes
