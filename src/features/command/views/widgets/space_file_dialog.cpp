/*
 * Gathers files, own notes and video links for a new space and hands them to a SpaceFileRun. The
 * pickers change files_, notes_ and urls_, then call rebuildList(), which redraws the rows and
 * ends in refresh(), where the controls are matched to uploading_ and lines_.
 * uploadAndProcessContent() copies the lists into a run, shows its progress and closes the dialog
 * on success. Closing goes through reject(), which asks first while a run is going or still holds
 * an unfinished space. The coroutines can resume after the dialog is destroyed, so they hold a
 * QPointer and test it before touching members again.
 */
#include "features/command/views/widgets/space_file_dialog.h"

#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/space_widgets.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

// The order at the end matters: rebuildList() calls refresh(), which dereferences the cards,
// progress widgets and buttons, so these must exist by then. loadAvailableNotes() is started but
// not awaited, so the dialog can be shown while loadingNotes_ is still true.
SpaceFileDialog::SpaceFileDialog(state::ProviderContainer& container, QWidget* parent, SpaceInfo info)
    : AppDialog(parent), container_(container), info_(std::move(info))
{
    setObjectName(QStringLiteral("spaceFileDialog"));
    style::darkDialog(this, 16,
                  QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px; }"
                                 "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                      .arg(style::css(style::field), style::css(style::accent)));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(style::label(QStringLiteral("출처"), Qt::white, 20, true));
    header->addStretch();
    QToolButton* close = style::iconButton(icons::material::close, Qt::white, QString(), QStringLiteral("spaceFileClose"), 22);
    // Connected to this class's reject(), not the base one, so the close icon asks the same
    // question as Esc during a run.
    connect(close, &QToolButton::clicked, this, &SpaceFileDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 8, 0);
    contentColumn->setSpacing(12);
    contentColumn->addWidget(style::label(QStringLiteral("콘텐츠 추가"), Qt::white, 18, true));
    const ContentCards cards = contentCards(QStringLiteral("spaceFile"), icons::material::uploadFile);
    connect(cards.files, &ContentCard::tapped, this, [this] { pickFiles(); });
    connect(cards.video, &ContentCard::tapped, this, [this] { showAddYouTubeDialog(); });
    connect(cards.notes, &ContentCard::tapped, this, [this] { showNoteSelectionDialog(); });
    cards_ = {cards.files, cards.video, cards.notes};
    contentColumn->addLayout(cards.row);
    contentColumn->addSpacing(12);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    contentColumn->addLayout(list_);
    contentColumn->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    progressPanel_ = new QWidget;
    auto* progressColumn = new QVBoxLayout(progressPanel_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    status_ = style::label(QString(), style::whiteAt(0.7), 12);
    status_->setObjectName(QStringLiteral("spaceFileStatus"));
    detail_ = style::label(QString(), style::accent, 11);
    detail_->setObjectName(QStringLiteral("spaceFileDetail"));
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("spaceFileProgress"));
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    progressColumn->addWidget(status_);
    progressColumn->addWidget(detail_);
    progressColumn->addWidget(bar_);
    column->addWidget(progressPanel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = style::textButton(QStringLiteral("취소"), style::whiteAt(0.7), QStringLiteral("spaceFileCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    buttons->addWidget(cancel_);
    add_ = style::spinnerButton(QStringLiteral("추가"), QStringLiteral("spaceFileAdd"));
    connect(add_.button, &QPushButton::clicked, this, [this] { uploadAndProcessContent(); });
    buttons->addWidget(add_.button);
    column->addLayout(buttons);
    setBody(body);

    const QSize window = windowSize();
    // With a window 1000 high the minimum is min(500, 800) = 500 and the card gets max(500, 700) =
    // 700. At 600 high the minimum is 480 and wins over 420, so the card never starts smaller than
    // its own minimum. An invalid window size leaves the card's size alone.
    if (window.isValid()) {
        setCardMinimumSize(QSize(0, std::min(500, int(window.height() * 0.8))));
        resizeCard(QSize(int(window.width() * 0.65), std::max(std::min(500, int(window.height() * 0.8)), int(window.height() * 0.7))));
    }
    rebuildList();
    loadAvailableNotes();
}

// The progress callback captures a bare this, so it has to be cut before the members go. The run
// itself can outlive the dialog, because the coroutine awaiting it holds its own shared_ptr.
SpaceFileDialog::~SpaceFileDialog()
{
    // A run still going is not this dialog's any more: it reports nowhere.
    if (run_)
        run_->onProgress = {};
}

QString SpaceFileDialog::formatFileSize(qint64 bytes)
{
    // The unit is chosen before rounding: 1023 gives "1023 B", 1536 gives "1.5 KB", and 1048575 is
    // still below the MB limit and gives "1024.0 KB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

// This sum decides between the empty panel and the rows, fills the count badge, and hides the add
// button at zero.
int SpaceFileDialog::itemCount() const
{
    return int(files_.size() + notes_.size() + urls_.size() + webResults_.size());
}

QCoro::Task<> SpaceFileDialog::loadAvailableNotes()
{
    const QPointer<SpaceFileDialog> self(this);
    std::exception_ptr failure;
    try {
        QList<notes::NoteModel> mine = co_await loadOwnNotes(container_);
        if (!self)
            co_return;
        availableNotes_ = std::move(mine);
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the self check because it uses no member. After a failure the method goes on,
    // with availableNotes_ unchanged, so that the loading state still ends and notesLoaded() is
    // still emitted.
    if (failure)
        vlog::error("노트 로드 오류: ", messageOf(failure));
    if (!self)
        co_return;
    loadingNotes_ = false;
    // A picker opened before the notes arrived was built with the loading flag set; this hands it
    // the list and ends its waiting. picker_ is a QPointer and is null once that picker is
    // destroyed.
    if (picker_)
        picker_->setNotes(availableNotes_, false);
    emit notesLoaded();
}

QCoro::Task<> SpaceFileDialog::pickFiles()
{
    // The run works on copies of the lists taken at its start, so an item added while it is going
    // would show as a row without being processed.
    if (uploading_)
        co_return;
    const QPointer<SpaceFileDialog> self(this);
    std::exception_ptr failure;
    try {
        QList<platform::FileFilter> filters;
        filters.append({QStringLiteral("문서"), {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("hwp"),
                                               QStringLiteral("hwpx"), QStringLiteral("txt"), QStringLiteral("ppt"), QStringLiteral("pptx"),
                                               QStringLiteral("xls"), QStringLiteral("xlsx")}});
        const QString title = QStringLiteral("파일 선택");
        const QStringList paths = co_await platform::systemFileDialogs().openFiles(this, title, filters, true);
        if (!self)
            co_return;
        // Appended without a duplicate check, so the same path chosen twice makes two rows. An
        // empty answer adds nothing.
        for (const QString& path : paths)
            files_.append(platform::PickedFile::fromPath(path));
        rebuildList();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        showErrorSnackBar(QStringLiteral("파일 선택 오류: ") + messageOf(failure));
}

QCoro::Task<> SpaceFileDialog::showAddYouTubeDialog()
{
    if (uploading_)
        co_return;
    const QPointer<SpaceFileDialog> self(this);
    const std::optional<QString> link = co_await askYouTubeUrl(this, &youtubeField_);
    if (!self || !link)
        co_return;
    // The comparison is exact and case-sensitive, so two different spellings of one address count
    // as two links.
    if (urls_.contains(*link)) {
        showErrorSnackBar(QStringLiteral("이미 추가된 URL입니다."));
        co_return;
    }
    urls_.append(*link);
    rebuildList();
}

QCoro::Task<> SpaceFileDialog::showNoteSelectionDialog()
{
    if (uploading_)
        co_return;
    auto* picker = new NotePickerDialog(this, NotePickerDialog::Mode::Live, availableNotes_, notes_, loadingNotes_);
    // Kept so that loadAvailableNotes() can reach a picker that is open when the notes arrive.
    picker_ = picker;
    // Choices take effect at once, however the picker is closed.
    connect(picker, &NotePickerDialog::toggled, this, &SpaceFileDialog::toggleNoteSelection);
    co_await common::dialogAnswer(picker);
}

// Notes are matched by id, not by content. An unchanged size after the removal means the note was
// not selected, so it is appended: with A and B selected, toggling A leaves B, and toggling A
// again gives B, A.
void SpaceFileDialog::toggleNoteSelection(const notes::NoteModel& note)
{
    const qsizetype before = notes_.size();
    notes_.removeIf([&](const notes::NoteModel& n) { return n.id == note.id; });
    if (notes_.size() == before)
        notes_.append(note);
    rebuildList();
}

void SpaceFileDialog::showErrorSnackBar(const QString& message)
{
    vlog::info("Error message: ", message);
    common::showSnackBar(this, message, common::SnackBarColor::red);
}

QCoro::Task<> SpaceFileDialog::uploadAndProcessContent()
{
    if (uploading_ || itemCount() == 0)
        co_return;
    const QPointer<SpaceFileDialog> self(this);
    // After FinishingFailed the run is kept together with its space. The next click on add then
    // only repeats the finishing; a new run would process the same items a second time.
    const bool finishOnly = run_ && run_->holdsUnfinishedSpace();
    if (!finishOnly)
        run_ = std::make_shared<SpaceFileRun>(container_, info_);
    // This local copy keeps the run alive across the co_await, even if the dialog and its run_ are
    // gone by then.
    const std::shared_ptr<SpaceFileRun> run = run_;
    run->onProgress = [this](const SpaceFileProgress& lines) {
        lines_ = lines;
        refresh();
        emit progressChanged(lines_);
    };
    // Set before the first co_await, so a second click returns at the guard above. The rebuild
    // then draws the rows without remove actions, which keeps the shown lists equal to what the
    // run was given.
    uploading_ = true;
    rebuildList();
    SpaceFileRun::Report report;
    if (finishOnly) {
        report = co_await run->finishAgain();
    } else {
        SpaceFileRun::Items items;
        items.files = files_;
        items.youtubeUrls = urls_;
        items.notes = notes_;
        items.webResults = webResults_;
        report = co_await run->run(items);
    }
    // A cancelled run was given up through showConfirmExitDialog(), which closes the dialog
    // itself, so there is nothing left to report here. self comes first because the lines below
    // use members.
    if (!self || report.outcome == SpaceFileRun::Outcome::Cancelled)
        co_return;
    run->onProgress = {};
    uploading_ = false;
    switch (report.outcome) {
    case SpaceFileRun::Outcome::Done:
        // Stored before accept(), so that result() is filled when whoever waits for the dialog
        // sees it accepted.
        result_ = report.result;
        refresh();
        accept();
        co_return;
    case SpaceFileRun::Outcome::FinishingFailed:
        // The items are in the space: the add button runs the finishing again.
        rebuildList();
        showErrorSnackBar(QStringLiteral("오류 발생: ") + report.error);
        co_return;
    default:
        // The run is dropped but the chosen items stay, so the next click on add starts a new run
        // with the same lists. Clearing lines_ keeps the old progress from showing at that start.
        lines_ = {};
        run_.reset();
        rebuildList();
        showErrorSnackBar(QStringLiteral("처리 실패: ") + report.error);
        co_return;
    }
}

void SpaceFileDialog::reject()
{
    // A run that stopped with an unfinished space needs the question as much as one still going,
    // since leaving means deleting that space. confirming_ keeps a repeated Esc from stacking a
    // second question on the first.
    if (uploading_ || (run_ && run_->holdsUnfinishedSpace())) {
        if (!confirming_)
            showConfirmExitDialog();
        return;
    }
    QDialog::reject();
}

QCoro::Task<> SpaceFileDialog::showConfirmExitDialog()
{
    const QPointer<SpaceFileDialog> self(this);
    confirming_ = true;
    const bool leave = co_await confirm(this, QStringLiteral("업로드 취소"),
                                        QStringLiteral("파일 업로드를 취소하고 나가시겠습니까? 임시로 생성된 공간과 업로드된 파일은 삭제됩니다."),
                                        QStringLiteral("계속 업로드"), QStringLiteral("취소 및 나가기"), colors::red,
                                        QStringLiteral("spaceFileExit"));
    if (!self)
        co_return;
    confirming_ = false;
    // The run can fail while the question is open, and uploadAndProcessContent() then resets run_.
    // In that case nothing is left to cancel and the dialog stays open, whatever the answer was.
    if (!leave || !run_)
        co_return;
    const std::shared_ptr<SpaceFileRun> run = run_;
    // Read after the answer, because the run may have gone from uploading to a failed finishing in
    // the meantime, and the two states are left differently.
    if (uploading_) {
        // The run stops at its next check and deletes its space once the request in flight is back.
        run->cancel();
        // The base version is called because this class's reject() would see uploading_ still set
        // and ask again.
        QDialog::reject();
        co_return;
    }
    // No run is going to clean up after itself here, so the deletion is awaited before the dialog
    // closes.
    co_await run->discardUnfinished();
    if (self)
        QDialog::reject();
}

// Brings the controls in line with the state without touching the rows, which makes it cheap
// enough for every progress report. A change to the lists needs rebuildList() instead.
void SpaceFileDialog::refresh()
{
    for (ContentCard* card : cards_)
        card->setCardEnabled(!uploading_);
    progressPanel_->setVisible(uploading_);
    status_->setText(lines_.uploadStatus);
    detail_->setText(lines_.processingDetail);
    detail_->setVisible(!lines_.processingDetail.isEmpty());
    // The bar runs from 0 to 1000 and the progress is a fraction, cut to a whole step: 0.4567
    // shows as 456.
    bar_->setValue(int(lines_.uploadProgress * 1000));
    cancel_->setEnabled(!uploading_);
    add_.button->setVisible(itemCount() > 0);
    add_.setBusy(uploading_, QStringLiteral("추가"));
}

// Throws away all rows and builds them again from the lists. It must follow every change to the
// lists or to uploading_, because the remove actions hold list indexes and exist only while no run
// is going.
void SpaceFileDialog::rebuildList()
{
    while (QLayoutItem* item = list_->takeAt(0)) {
        // deleteLater() is needed because the rebuild is often started by a click inside one of
        // these rows; deleting the row at once would destroy the sender while its signal is still
        // being handled.
        if (QWidget* w = item->widget())
            w->deleteLater();
        // The heading is a nested layout, and deleting a layout does not delete the widgets it
        // arranges. Its items are therefore taken out one by one; takeAt() passes on their
        // ownership, hence the deletes.
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        delete item;
    }
    auto* head = new QHBoxLayout;
    head->addWidget(style::label(QStringLiteral("선택된 콘텐츠"), Qt::white, 16, true));
    head->addStretch();
    list_->addLayout(head);
    if (itemCount() == 0) {
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("spaceFileEmpty"));
        panel->setFixedHeight(200);
        panel->setStyleSheet(QStringLiteral("QFrame#spaceFileEmpty { background: %1; border-radius: 12px; }").arg(style::css(style::surface)));
        auto* column = new QVBoxLayout(panel);
        column->addStretch();
        column->addWidget(style::iconLabel(icons::material::inbox, 48, style::whiteAt(0.3)), 0, Qt::AlignCenter);
        column->addWidget(style::label(QStringLiteral("위의 버튼을 사용하여 콘텐츠를 추가하세요"), style::whiteAt(0.6), 14), 0, Qt::AlignCenter);
        column->addWidget(style::label(QStringLiteral("파일, 노트, YouTube 링크를 추가할 수 있습니다"), style::whiteAt(0.4), 12), 0, Qt::AlignCenter);
        column->addStretch();
        list_->addWidget(panel);
        refresh();
        return;
    }
    QLabel* count = style::label(QStringLiteral("%1개").arg(itemCount()), style::accent, 12);
    count->setObjectName(QStringLiteral("spaceFileCount"));
    QColor badge = style::accent;
    badge.setAlphaF(0.2);
    count->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 2px 10px; font-weight: 500;")
                             .arg(style::css(style::accent), style::css(badge)));
    head->addWidget(count);
    const bool removable = !uploading_;
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const platform::PickedFile& file = files_[i];
        // Left empty during a run, so that the row gets no remove action.
        std::function<void()> remove;
        if (removable)
            remove = [this, i] {
                // The index holds only until the list changes, which is why the rebuild follows at
                // once. After removing index 1 from A, B, C, the new row for C captures 1 instead
                // of 2.
                files_.removeAt(i);
                rebuildList();
            };
        list_->addWidget(contentRow(icons::material::insertDriveFile, style::fileKind, file.name, formatFileSize(file.size), remove,
                                    QStringLiteral("spaceFileFileRow")));
    }
    for (const notes::NoteModel& note : notes_) {
        std::function<void()> remove;
        if (removable)
            remove = [this, note] { toggleNoteSelection(note); };
        list_->addWidget(contentRow(icons::material::description, style::noteKind, note.title, noteTimeText(note), remove,
                                    QStringLiteral("spaceFileNoteRow")));
    }
    for (qsizetype i = 0; i < urls_.size(); ++i) {
        std::function<void()> remove;
        if (removable)
            remove = [this, i] {
                urls_.removeAt(i);
                rebuildList();
            };
        list_->addWidget(contentRow(icons::material::playCircle, style::videoKind, urls_[i], QStringLiteral("YouTube 동영상"), remove,
                                    QStringLiteral("spaceFileVideoRow")));
    }
    refresh();
}

} // namespace vantorel::command
