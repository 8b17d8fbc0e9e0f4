/*
 * Shows one merge request as a page whose content is thrown away and built again on each change of
 * the request. The constructor sets up the fixed title row and delete button, then watches the
 * request provider; showRequest turns its value into a missing notice, a spinner, or a header with
 * two panes. The panes follow two further providers, one for each note id of the request, through
 * updatePanes. Deletion runs from confirmDelete into a detached coroutine, which invalidates the
 * cached providers so that the same watch redraws the page.
 */
#include "features/notes/views/merge/simple_merge_screen.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/views/merge/merge_status_badge.h"
#include "features/notes/views/merge/merge_viewer.h"
#include "features/notification/view_models/notification_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

SimpleMergeScreen::SimpleMergeScreen(state::ProviderContainer& container, QString mergeRequestId, QString requestStatus,
                                     QWidget* parent)
    : MergePage(QStringLiteral("머지 요청 상세"), QStringLiteral("SimpleMergeScreen"), parent), container_(container),
      mergeRequestId_(std::move(mergeRequestId))
{
    titleRow()->addSpacing(8);
    titleRow()->addWidget(new MergeStatusBadge(requestStatus, this), 0, Qt::AlignVCenter);
    delete_ = new QPushButton(QStringLiteral("삭제하기"), this);
    delete_->setObjectName(QStringLiteral("simpleMergeDelete"));
    delete_->setStyleSheet(QStringLiteral("font-size: 16px;"));
    connect(delete_, &QPushButton::clicked, this, &SimpleMergeScreen::confirmDelete);
    actions()->addWidget(delete_);
    // The watch is tied to this screen and serves later changes; the direct call after it draws
    // the state the provider has now. Both take the same path, so showRequest has to work from an
    // empty page as well as over old content.
    container_.watch(selectedMergeRequestProvider(mergeRequestId_), this, [this](const auto&) { showRequest(); });
    showRequest();
}

void SimpleMergeScreen::showRequest()
{
    // content_ is null on the first call. Later the old content is hidden at once, because
    // deleteLater waits for the event loop and until then both widgets would sit in the body's
    // layout.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // The panes are children of the content just scheduled for deletion. Clearing the pointers
    // makes updatePanes return early while the request is loading or missing, instead of drawing
    // into widgets about to go.
    previousPane_ = forkedPane_ = nullptr;
    content_ = new QWidget(this);
    body()->addWidget(content_, 1);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto value = container_.read(selectedMergeRequestProvider(mergeRequestId_));
    // The error is tested before loading, so a value carrying an error shows the notice and not
    // the spinner. In both early returns the panes stay null.
    if (value.hasError()) {
        auto* gone = new QLabel(QStringLiteral("Merge Request가 존재하지 않습니다."), content_);
        gone->setObjectName(QStringLiteral("simpleMergeMissing"));
        gone->setAlignment(Qt::AlignCenter);
        column->addWidget(gone);
        return;
    }
    if (value.isLoading() || !value.hasValue()) {
        column->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, content_), 0, Qt::AlignCenter);
        return;
    }
    const MergeRequestModel& request = value.value();
    // The ids are copied into members because updatePanes runs long after the local value, and the
    // reference into it, are gone.
    previousId_ = request.previousVersionNoteId;
    forkedId_ = request.forkedNoteId;

    auto* header = new QWidget(content_);
    header->setObjectName(QStringLiteral("simpleMergeHeader"));
    header->setStyleSheet(QStringLiteral("#simpleMergeHeader { background: %1; }").arg(colors::bar.name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    auto* title = new QLabel(request.title, header);
    title->setObjectName(QStringLiteral("simpleMergeTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    row->addWidget(title, 0, Qt::AlignBottom);
    row->addSpacing(12);
    auto* description = new QLabel(request.description, header);
    description->setObjectName(QStringLiteral("simpleMergeDescription"));
    description->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey700.name()));
    description->setWordWrap(true);
    row->addWidget(description, 1, Qt::AlignBottom);
    column->addWidget(header);

    previousPane_ = new merge::MergePane(icons::material::description, QStringLiteral("이전 노트"),
                                         QStringLiteral("simplePreviousPane"), content_);
    forkedPane_ = new merge::MergePane(icons::fa::codeFork, QStringLiteral("포크된 노트"),
                                       QStringLiteral("simpleForkedPane"), content_);
    column->addLayout(merge::sideBySide(previousPane_, forkedPane_, content_), 1);

    const auto repaint = [this](const auto&) { updatePanes(); };
    // These watches belong to content_, not to the screen, so they end with the content they
    // repaint. Tied to the screen, each rebuild would add two more that live on.
    container_.watch(selectedForkProvider(previousId_), content_, repaint);
    container_.watch(selectedForkProvider(forkedId_), content_, repaint);
    updatePanes();
}

// Reads both notes afresh whichever of them changed, since the diff in the second pane depends on
// the two together.
void SimpleMergeScreen::updatePanes()
{
    if (!previousPane_)
        return;
    const auto previous = container_.read(selectedForkProvider(previousId_));
    const auto fork = container_.read(selectedForkProvider(forkedId_));
    if (previous.hasError()) {
        previousPane_->showMessage(QStringLiteral("노트가 존재하지 않습니다."));
    } else if (previous.hasValue()) {
        // Turning stored content into a document can throw; the pane then shows the same text as
        // for a missing note, and the exception does not leave the watch callback.
        try {
            previousPane_->showDocument(merge::contentDocument(previous.value().content));
        } catch (const std::exception&) {
            previousPane_->showMessage(QStringLiteral("노트가 존재하지 않습니다."));
        }
    } else {
        previousPane_->showLoading();
    }
    if (fork.hasValue() && !fork.hasError())
        vlog::debug("forked content: ", fork.value().content.size(), " operations");
    // Both values are passed on whole, loading or failed states included, so the right pane needs
    // no branches of its own here.
    merge::showDiff(*forkedPane_, fork, previous);
}

void SimpleMergeScreen::confirmDelete()
{
    auto* dialog = new common::AppDialog(this, QStringLiteral("머지 요청 삭제"));
    dialog->setObjectName(QStringLiteral("simpleMergeDeleteDialog"));
    dialog->setText(QStringLiteral("이 머지 요청과 관련된 포크를 삭제하시겠습니까?\n삭제된 데이터는 복구할 수 없습니다."));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("simpleMergeDeleteCancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("삭제"), QStringLiteral("simpleMergeDeleteConfirm"),
                                         common::AppDialog::Default);
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(colors::red.name()));
    // The dialog is the connection's context, so the handler goes with it. The click does not
    // close the dialog here: deleteRequest accepts it once the deletion has worked.
    connect(yes, &QPushButton::clicked, dialog, [this, dialog] {
        async::runDetached([this, dialog] { return deleteRequest(dialog); }, "deleting a merge request");
    });
    dialog->open();
}

QCoro::Task<> SimpleMergeScreen::deleteRequest(QWidget* dialogWidget)
{
    // The screen and the dialog can both be destroyed while the coroutine is suspended. The guards
    // are taken before the first co_await, and members are touched afterwards only behind a check
    // of self.
    QPointer<SimpleMergeScreen> self(this);
    QPointer<QWidget> dialog(dialogWidget);
    std::optional<QString> failure;
    // The shared pointer lives in the coroutine's frame, which keeps the repository alive through
    // the wait even if the container lets go of it.
    const std::shared_ptr<NoteRepository> repository = container_.read(noteRepository);
    try {
        co_await repository->deleteMergeRequestAndFork(mergeRequestId_);
        if (self) {
            const auto auth = container_.read(common::authStateProvider);
            // Two tests: the auth state may have no value yet, and its value may hold no user. The
            // id is read only after both, as the list and statistics providers are keyed by it.
            if (const auto* user = auth.valueOrNull(); user && *user) {
                const QString userId = (*user)->id;
                container_.invalidate(selectedMergeRequestProvider(mergeRequestId_));
                container_.invalidate(userMergeRequestsProvider(userId));
                container_.invalidate(notification::userStatsProvider(userId));
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // On failure the dialog is left open under the red message, so the user can confirm again or
    // cancel.
    if (failure) {
        common::showSnackBar(this, QStringLiteral("삭제 중 오류가 발생했습니다: ") + *failure, common::SnackBarColor::red);
        co_return;
    }
    if (!dialog)
        co_return;
    static_cast<QDialog*>(dialog.data())->accept();
    // The zero timer puts the message off to the next pass of the event loop, after accept() has
    // returned. With this as context it is dropped if the screen goes first.
    QTimer::singleShot(0, this, [this] {
        common::showSnackBar(this, QStringLiteral("머지 요청이 성공적으로 삭제되었습니다."), common::SnackBarColor::green);
    });
}

} // namespace vantorel::notes
