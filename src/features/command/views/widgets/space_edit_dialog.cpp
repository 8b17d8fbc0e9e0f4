/*
 * Edits an existing space in two tabs, one for its basic data and members, one for its contents.
 * Added files, links and notes wait in a SpaceEditSession until the save, while deleting a stored
 * item takes effect once confirmed. The slow work runs in coroutines that watch the dialog through
 * a QPointer, and saving and deleting also share ownership of the session, so they can finish
 * after the dialog is gone. rebuildContents redraws the contents tab from the file provider and
 * the session's pending lists, and setLoading counts overlapping work to lock the buttons.
 */
#include "features/command/views/widgets/space_edit_dialog.h"

#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/member_picker.h"
#include "features/command/views/widgets/space_edit_session.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/space_widgets.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/users/repositories/user_repository.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

namespace {

// These texts are compared directly with the stored category, so changing one here leaves spaces
// saved under the old text without a match.
const QStringList kCategories{QStringLiteral("기타"), QStringLiteral("재무"), QStringLiteral("법률"), QStringLiteral("금융"),
                              QStringLiteral("행정")};

QLabel* fieldLabel(const QString& text) { return style::label(text, style::whiteAt(0.7), 13, true); }

// The scroll area takes ownership of the page and stretches it to its own width.
QScrollArea* scrolling(QWidget* page)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

} // namespace

// The space parameter is moved into space_ first, so the later initializers read space_ and not
// the emptied parameter.
SpaceEditDialog::SpaceEditDialog(state::ProviderContainer& container, QWidget* parent, SpaceModel space)
    : AppDialog(parent), container_(container), space_(std::move(space)),
      session_(std::make_shared<SpaceEditSession>(container, space_)), storedCategory_(space_.category)
{
    setObjectName(QStringLiteral("spaceEditDialog"));
    style::darkDialog(this, 16,
                  QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid %1; } QTabBar { background: transparent; }"
                                 "QProgressBar { background: %2; border: none; max-height: 4px; } QProgressBar::chunk { background: %3; }")
                      .arg(style::css(style::line), style::css(style::field), style::css(style::accent)));
    titleLabel()->hide();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(style::label(QStringLiteral("공간 편집"), Qt::white, 20, true));
    header->addStretch();
    // Enabled at all times: a save under way goes on without the dialog.
    QToolButton* close = style::iconButton(icons::material::close, Qt::white, QString(), QStringLiteral("spaceEditClose"), 22);
    // The qualified call bypasses virtual dispatch and goes straight to QDialog's own reject().
    connect(close, &QToolButton::clicked, this, [this] { QDialog::reject(); });
    header->addWidget(close);
    column->addLayout(header);

    progressPanel_ = new QFrame;
    progressPanel_->setObjectName(QStringLiteral("spaceEditProgress"));
    progressPanel_->setStyleSheet(QStringLiteral("QFrame#spaceEditProgress { background: %1; border-radius: 8px; }").arg(style::css(style::surface)));
    auto* progressColumn = new QVBoxLayout(progressPanel_);
    status_ = style::label(QString(), Qt::white, 12);
    status_->setObjectName(QStringLiteral("spaceEditStatus"));
    progressColumn->addWidget(status_);
    auto* bar = new QProgressBar;
    // A range of 0 to 0 makes the bar a moving busy indicator; progress is told by the status
    // text, not as a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    progressColumn->addWidget(bar);
    progressPanel_->hide();
    column->addWidget(progressPanel_);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("spaceEditTabs"));
    // The tab builders also create members_ and contents_, which the calls at the end of the
    // constructor fill, so the tabs have to come first.
    tabs_->addTab(buildBasicInfoTab(), QStringLiteral("공간 정보"));
    tabs_->addTab(buildFileManagementTab(), QStringLiteral("콘텐츠 관리"));
    column->addWidget(tabs_, 1);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(style::css(style::line)));
    column->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = style::textButton(QStringLiteral("취소"), style::whiteAt(0.7), QStringLiteral("spaceEditCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    buttons->addWidget(cancel_);
    save_ = style::spinnerButton(QStringLiteral("저장"), QStringLiteral("spaceEditSave"));
    connect(save_.button, &QPushButton::clicked, this, [this] { onSaveChanges(); });
    buttons->addWidget(save_.button);
    column->addLayout(buttons);
    setBody(body);

    const QSize window = windowSize();
    if (window.isValid()) {
        // A 1000 by 1000 window opens the card at 650 by 900. At a height of 420, 0.9 gives 378
        // and the floor of 400 applies instead.
        setCardMinimumSize(QSize(0, std::min(400, window.height())));
        resizeCard(QSize(int(window.width() * 0.65), std::max(400, int(window.height() * 0.9))));
    }
    // A change of the file provider redraws the list, which is why the delete methods merely
    // invalidate it. The direct call below draws the first state without waiting for a change.
    container_.watch(spaceFileInfosProvider(space_.id), this, [this](const auto&) { rebuildContents(); });
    rebuildContents();
    loadAvailableNotes();
    // Started last because it calls setLoading before its first wait, and that already touches the
    // buttons and the progress panel.
    loadExistingMembers();
}

SpaceEditDialog::~SpaceEditDialog()
{
    // A running save holds its own reference to the session, which can therefore outlive the
    // dialog; clearing the callbacks stops it from reporting to a destroyed window.
    if (session_) {
        session_->onStatus = {};
        session_->onMembershipFailure = {};
    }
}

QString SpaceEditDialog::selectedVisibility() const { return visibility_->currentData().toString(); }

QString SpaceEditDialog::selectedCategory() const
{
    // A stored category outside the list shows no choice and is saved unchanged.
    return category_->currentIndex() < 0 ? storedCategory_ : category_->currentText();
}

QWidget* SpaceEditDialog::buildBasicInfoTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(style::label(QStringLiteral("기본 정보"), Qt::white, 16, true));
    column->addWidget(fieldLabel(QStringLiteral("제목")));
    title_ = new QLineEdit(space_.title);
    title_->setObjectName(QStringLiteral("spaceEditTitle"));
    column->addWidget(title_);
    column->addWidget(fieldLabel(QStringLiteral("설명")));
    description_ = new QPlainTextEdit(space_.description);
    description_->setObjectName(QStringLiteral("spaceEditDescription"));
    description_->setTabChangesFocus(true);
    const int line = description_->fontMetrics().lineSpacing();
    description_->setMinimumHeight(line + 20);
    description_->setMaximumHeight(line * 5 + 20);
    column->addWidget(description_);
    column->addWidget(fieldLabel(QStringLiteral("카테고리")));
    category_ = new QComboBox;
    category_->setObjectName(QStringLiteral("spaceEditCategory"));
    category_->addItems(kCategories);
    // indexOf gives 4 for the last category and -1 for one that isn't listed. With -1 the box
    // shows nothing and selectedCategory() falls back to storedCategory_.
    category_->setCurrentIndex(int(kCategories.indexOf(space_.category)));
    column->addWidget(category_);
    column->addSpacing(12);
    column->addWidget(style::label(QStringLiteral("멤버 관리"), Qt::white, 16, true));
    column->addWidget(fieldLabel(QStringLiteral("공개 설정")));
    visibility_ = new QComboBox;
    visibility_->setObjectName(QStringLiteral("spaceEditVisibility"));
    visibility_->addItem(QStringLiteral("비공개"), QStringLiteral("private"));
    visibility_->addItem(QStringLiteral("공개"), QStringLiteral("public"));
    visibility_->addItem(QStringLiteral("멤버만"), QStringLiteral("members_only"));
    // Looks up the stored value in the item data, not in the labels: members_only selects index 2.
    visibility_->setCurrentIndex(visibility_->findData(space_.visibility));
    column->addWidget(visibility_);
    MemberPicker::Options options;
    const QString owner = space_.ownerId;
    // The owner can't be picked as a member. The id is captured by value, so the filter doesn't
    // depend on this dialog.
    options.excluded = [owner](const users::UserProfileModel& user) { return user.id == owner; };
    options.editMode = true;
    members_ = new MemberPicker(container_, std::move(options));
    column->addSpacing(16);
    column->addWidget(members_);
    // The chosen members stay while another visibility is shown; the save decides.
    const auto showMembers = [this] { members_->setVisible(selectedVisibility() == QLatin1String("members_only")); };
    connect(visibility_, &QComboBox::currentIndexChanged, this, showMembers);
    // The stored visibility was selected before the connection was made, so the picker's first
    // state is set by hand.
    showMembers();
    column->addStretch();
    return scrolling(page);
}

QWidget* SpaceEditDialog::buildFileManagementTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(style::label(QStringLiteral("콘텐츠 추가"), Qt::white, 16, true));
    const ContentCards cards = contentCards(QStringLiteral("spaceEdit"), icons::material::upload);
    // The three cards start coroutines that add to the session's pending lists; nothing is stored
    // before the save.
    connect(cards.files, &ContentCard::tapped, this, [this] { addFiles(); });
    connect(cards.video, &ContentCard::tapped, this, [this] { showAddYouTubeDialog(); });
    connect(cards.notes, &ContentCard::tapped, this, [this] { showAddNoteDialog(); });
    column->addLayout(cards.row);
    column->addSpacing(12);
    // Left empty here; rebuildContents fills and clears this layout and leaves the cards above it
    // alone.
    contents_ = new QVBoxLayout;
    contents_->setSpacing(8);
    column->addLayout(contents_);
    column->addStretch();
    return scrolling(page);
}

void SpaceEditDialog::rebuildContents()
{
    // takeAt hands the layout item to the caller, who must delete it. The widgets go through
    // deleteLater because a redraw can start from a row's own remove callback, and deleting the
    // row at once would destroy an object still handling its signal.
    while (QLayoutItem* item = contents_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const state::AsyncValue<QList<SpaceFileInfo>> infos = container_.read(spaceFileInfosProvider(space_.id));
    // The spinner shows only while there is no list at all; during a reload that still has the
    // former value, the old rows stay visible.
    if (infos.isLoading() && !infos.hasValue()) {
        contents_->addWidget(new common::CustomLoadingIndicator(24, Qt::white), 0, Qt::AlignCenter);
        return;
    }
    // An error likewise replaces the list only when there is no earlier value to show. The pointer
    // refers into infos, which lives until the method returns.
    if (const Error* error = infos.error(); error && !infos.hasValue()) {
        QLabel* line = style::label(QStringLiteral("파일 목록을 불러오는데 실패했습니다: ") + error->message(), colors::red, 13);
        line->setWordWrap(true);
        contents_->addWidget(line);
        return;
    }
    const QList<SpaceFileInfo> all = infos.valueOrNull() ? *infos.valueOrNull() : QList<SpaceFileInfo>();
    // Draws one group of stored files in provider order; a group without matches gets no heading
    // either.
    const auto section = [&](const QString& heading, const std::function<bool(const SpaceFileInfo&)>& belongs, bool isVideo, bool isNote) {
        QList<SpaceFileInfo> rows;
        for (const SpaceFileInfo& info : all)
            if (belongs(info))
                rows.append(info);
        if (rows.isEmpty())
            return;
        contents_->addWidget(style::label(heading, Qt::white, 16, true));
        for (const SpaceFileInfo& info : rows) {
            // A video shows its title, or its file name when no title is stored; other entries
            // show the file name.
            const QString title = isVideo ? info.title.value_or(info.fileName) : info.fileName;
            const QString second = isVideo ? info.author.value_or(QString()) : QString();
            const icons::Glyph icon = isVideo ? icons::material::smartDisplay : isNote ? icons::material::description
                                                                                       : icons::material::insertDriveFile;
            const QColor color = isVideo ? colors::red : isNote ? colors::blue : style::whiteAt(0.7);
            // The callbacks copy info because they outlive this list. Mind the argument order:
            // deleteYouTubeFile takes the id first, deleteFile takes the name first.
            std::function<void()> remove = isVideo ? std::function<void()>([this, info] { deleteYouTubeFile(info.fileId, info.fileName); })
                                                   : std::function<void()>([this, info, isNote] { deleteFile(info.fileName, info.fileId, isNote); });
            contents_->addWidget(contentRow(icon, color, title, second, remove, QStringLiteral("spaceEditStoredRow")));
        }
    };
    // The groups are split by two marks: a PDF without a link lands here, an entry with a link
    // under the videos, and the extension note under the notes.
    section(QStringLiteral("업로드된 파일"), [](const SpaceFileInfo& i) { return !i.hasUrl && i.fileExt != QLatin1String("note"); }, false, false);
    section(QStringLiteral("YouTube 영상"), [](const SpaceFileInfo& i) { return i.hasUrl; }, true, false);
    section(QStringLiteral("추가된 노트"), [](const SpaceFileInfo& i) { return i.fileExt == QLatin1String("note"); }, false, true);

    SpaceEditSession& s = *session_;
    if (!s.pendingFiles.isEmpty() || !s.pendingYouTubeUrls.isEmpty() || !s.pendingNotes.isEmpty()) {
        contents_->addWidget(style::label(QStringLiteral("추가 대기중인 항목"), Qt::white, 16, true));
        for (const auto& [name, file] : s.pendingFiles) {
            // A plain copy for the callback, which outlives the loop's reference into the pending
            // list; a structured binding also can't be captured before C++20.
            const QString fileName = name;
            // The size is in bytes, so 1536 is shown as 1.50 KB.
            contents_->addWidget(contentRow(icons::material::upload, style::pendingKind, name,
                                            QString::number(file.size / 1024.0, 'f', 2) + QStringLiteral(" KB"),
                                            [this, fileName] {
                                                session_->removePendingFile(fileName);
                                                rebuildContents();
                                            },
                                            QStringLiteral("spaceEditPendingRow")));
        }
        for (const QString& link : s.pendingYouTubeUrls)
            contents_->addWidget(contentRow(icons::material::smartDisplay, style::pendingKind, link, QString(),
                                            [this, link] {
                                                // Equal links are refused when they are added, so
                                                // removing by value takes out just this row.
                                                session_->pendingYouTubeUrls.removeAll(link);
                                                rebuildContents();
                                            },
                                            QStringLiteral("spaceEditPendingRow")));
        for (const notes::NoteModel& note : s.pendingNotes)
            contents_->addWidget(contentRow(icons::material::noteAdd, style::pendingKind, note.title, QString(),
                                            [this, note] {
                                                // Matches by id, so the row still finds its note if
                                                // the list has changed since it was drawn.
                                                session_->pendingNotes.removeIf([&](const notes::NoteModel& n) { return n.id == note.id; });
                                                rebuildContents();
                                            },
                                            QStringLiteral("spaceEditPendingRow")));
    }
    // Sent only after a full draw; the loading and error branches return earlier without it.
    emit contentsShown();
}

void SpaceEditDialog::setLoading(bool loading)
{
    // Work can overlap, for example a delete during the member load: the count goes to 2, and the
    // dialog is free again only at 0. Each call with true needs one with false on every path where
    // the dialog survives.
    loadingCount_ += loading ? 1 : -1;
    loading_ = loadingCount_ > 0;
    refreshBusy();
}

void SpaceEditDialog::refreshBusy()
{
    const bool busy = isBusy();
    cancel_->setEnabled(!busy);
    save_.setBusy(busy, QStringLiteral("저장"));
    // The panel depends on processing_ alone, so a delete or the member load doesn't show it.
    progressPanel_->setVisible(processing_);
}

void SpaceEditDialog::showStatus(const QString& text)
{
    status_->setText(text);
}

QCoro::Task<> SpaceEditDialog::loadAvailableNotes()
{
    const QPointer<SpaceEditDialog> self(this);
    std::exception_ptr failure;
    try {
        // Awaited into a local first, because availableNotes_ may be written only once the dialog
        // is known to exist.
        QList<notes::NoteModel> mine = co_await loadOwnNotes(container_);
        if (!self)
            co_return;
        availableNotes_ = std::move(mine);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is just logged: the list keeps its earlier content, and the signal goes out in
    // either case.
    if (failure)
        vlog::error("노트 목록 로드 오류: ", messageOf(failure));
    if (self)
        emit loadedNotes();
}

QCoro::Task<> SpaceEditDialog::loadExistingMembers()
{
    const QPointer<SpaceEditDialog> self(this);
    setLoading(true);
    std::exception_ptr failure;
    try {
        // Without members there is nothing to look up, so the user list isn't fetched.
        if (!space_.members.isEmpty()) {
            const std::shared_ptr<users::UserRepository> repository = container_.read(users::userRepo);
            const QList<users::UserProfileModel> all = co_await repository->fetchAllUser();
            if (!self)
                co_return;
            QList<users::UserProfileModel> chosen;
            // The picks follow the order of the fetched users, not the order of ids in the space.
            for (const users::UserProfileModel& user : all)
                if (space_.members.contains(user.id))
                    chosen.append(user);
            members_->setSelectedMembers(chosen);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("기존 멤버 로드 오류: ", messageOf(failure));
    if (!self)
        co_return;
    // Success, failure and an empty member list all arrive here, which balances the
    // setLoading(true) above.
    setLoading(false);
    emit loadedMembers();
}

QCoro::Task<> SpaceEditDialog::onSaveChanges()
{
    // A second click during a save, or while other work keeps the dialog busy, does nothing.
    if (isBusy())
        co_return;
    const QPointer<SpaceEditDialog> self(this);
    // This reference keeps the session alive until the save ends, even if the dialog and its
    // session_ are destroyed meanwhile.
    const std::shared_ptr<SpaceEditSession> session = session_;
    const bool hasNew = !session->pendingFiles.isEmpty() || !session->pendingYouTubeUrls.isEmpty() || !session->pendingNotes.isEmpty();
    // Must be set before setLoading, which refreshes the panel from it. A save that changes only
    // the basic data shows no progress panel.
    processing_ = hasNew;
    setLoading(true);
    // Each status message also redraws the contents, so the pending rows follow what the session
    // still holds.
    session->onStatus = [this, self](const QString& text) {
        if (self)
            showStatus(text);
        if (self)
            rebuildContents();
    };
    session->onMembershipFailure = [this, self](const QString& text) {
        if (self)
            common::showSnackBar(this, text, common::SnackBarColor::red);
    };
    // The fields are read before the wait, so the save no longer needs the widgets.
    SpaceEditSession::Settings settings;
    settings.title = title_->text();
    settings.description = description_->toPlainText();
    settings.visibility = selectedVisibility();
    settings.category = selectedCategory();
    settings.memberIds = members_->selectedIds();
    const QString spaceId = space_.id;
    std::exception_ptr failure;
    try {
        co_await session->save(settings);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared through the local pointer and before the dialog check, since session_ is out of
    // reach once the dialog is gone.
    session->onStatus = {};
    session->onMembershipFailure = {};
    if (!self)
        co_return;
    // Reset before setLoading so that the same refresh hides the panel.
    processing_ = false;
    setLoading(false);
    showStatus(QString());
    // After a failure the dialog stays open with its entries, and the rows are redrawn from what
    // is still pending, ready for another try.
    if (failure) {
        common::showSnackBar(this, QStringLiteral("업데이트 실패: ") + messageOf(failure), common::SnackBarColor::red);
        rebuildContents();
        co_return;
    }
    common::showSnackBar(this, QStringLiteral("공간이 성공적으로 업데이트되었습니다."), common::SnackBarColor::green);
    // Makes the list of spaces, this space's files and its detail view load again, so they show
    // the saved state once the dialog closes.
    container_.invalidate(spacesStreamProvider);
    container_.invalidate(spaceFileInfosProvider(spaceId));
    container_.invalidate(spaceDetailStreamProvider(spaceId));
    accept();
}

QCoro::Task<> SpaceEditDialog::addFiles()
{
    const QPointer<SpaceEditDialog> self(this);
    QList<platform::FileFilter> filters;
    filters.append({QStringLiteral("문서"), {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("hwp"),
                                           QStringLiteral("hwpx"), QStringLiteral("txt")}});
    const QString title = QStringLiteral("파일 선택");
    const QStringList paths = co_await platform::systemFileDialogs().openFiles(this, title, filters, true);
    // Cancelling the file dialog yields no paths and ends here, before the repository is asked.
    if (!self || paths.isEmpty())
        co_return;
    QSet<QString> stored;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<SpacesRepository> repository = container_.read(spacesRepositoryProvider);
        // The names are fetched anew instead of taken from the rows on screen, which may still be
        // loading or out of date.
        for (const QString& name : co_await repository->getFileNames(space_.id))
            stored.insert(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Without the stored names duplicates can't be ruled out, so none of the picked files is
    // added.
    if (failure) {
        vlog::error("파일 이름 조회 오류: ", messageOf(failure));
        co_return;
    }
    for (const QString& path : paths) {
        const platform::PickedFile file = platform::PickedFile::fromPath(path);
        // A name that is already taken skips that one file and the rest go on. Accepted files
        // become pending at once, so of two picks with the same name the second is refused.
        if (stored.contains(file.name) || session_->hasPendingFile(file.name)) {
            common::showSnackBar(this, QStringLiteral("파일 \"%1\"은 이미 존재합니다.").arg(file.name), common::SnackBarColor::orange);
            continue;
        }
        session_->pendingFiles.append({file.name, file});
    }
    rebuildContents();
}

QCoro::Task<> SpaceEditDialog::showAddYouTubeDialog()
{
    const QPointer<SpaceEditDialog> self(this);
    const std::optional<QString> link = co_await askYouTubeUrl(this, &youtubeField_);
    // No value means the question was dismissed.
    if (!self || !link)
        co_return;
    // Links are compared as exact text.
    if (session_->pendingYouTubeUrls.contains(*link)) {
        common::showSnackBar(this, QStringLiteral("이미 추가된 URL입니다."), common::SnackBarColor::orange);
        co_return;
    }
    session_->pendingYouTubeUrls.append(*link);
    rebuildContents();
}

QCoro::Task<> SpaceEditDialog::showAddNoteDialog()
{
    const QPointer<SpaceEditDialog> self(this);
    // Reads the stored files directly from the repository, so notes already in the space are left
    // out even if the provider's list is older.
    const QList<SpaceFileInfo> stored = co_await loadSpaceFileInfos(container_.read(spacesRepositoryProvider), space_.id);
    if (!self)
        co_return;
    QSet<QString> inSpace;
    for (const SpaceFileInfo& info : stored)
        if (info.fileExt == QLatin1String("note"))
            inSpace.insert(info.fileId.section(QLatin1Char('_'), 1, 1));
    QList<notes::NoteModel> candidates;
    for (const notes::NoteModel& note : availableNotes_) {
        // A note without an id can't be matched with a stored one, so it passes on to the pending
        // check.
        if (note.id && inSpace.contains(*note.id))
            continue;
        bool pending = false;
        for (const notes::NoteModel& p : session_->pendingNotes)
            pending = pending || p.id == note.id;
        if (!pending)
            candidates.append(note);
    }
    if (candidates.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("추가할 수 있는 노트가 없습니다."), common::SnackBarColor::orange);
        co_return;
    }
    auto* picker = new NotePickerDialog(this, NotePickerDialog::Mode::Confirm, candidates, {});
    const QPointer<NotePickerDialog> guard(picker);
    QList<notes::NoteModel> chosen;
    // The choice is copied on acceptance, while the picker still exists. chosen may be captured by
    // reference because it lives in the coroutine frame, which stays suspended until the picker is
    // answered.
    connect(picker, &QDialog::accepted, this, [guard, &chosen] {
        if (guard)
            chosen = guard->chosen();
    });
    const int answer = co_await common::dialogAnswer(picker);
    if (!self || answer != QDialog::Accepted)
        co_return;
    session_->pendingNotes.append(chosen);
    rebuildContents();
}

// The strings are taken by value because the coroutine outlives the row and the callback that
// started it.
QCoro::Task<> SpaceEditDialog::deleteFile(QString fileName, QString fileId, bool isNote)
{
    const QPointer<SpaceEditDialog> self(this);
    // The body is rich text, so the name is escaped: a<b>.pdf would otherwise be read as markup.
    // Both values go into a single arg call, so a %1 inside a file name is not replaced.
    const QString body = QStringLiteral("정말로 <b style=\"color: %1\">\"%2\"</b> 항목을 삭제하시겠습니까?")
                             .arg(style::css(style::lightBlue), fileName.toHtmlEscaped());
    const bool yes = co_await confirm(this, isNote ? QStringLiteral("노트 삭제") : QStringLiteral("파일 삭제"), body, QStringLiteral("취소"),
                                      QStringLiteral("삭제"), colors::red, QStringLiteral("spaceEditDelete"));
    if (!self || !yes)
        co_return;
    // Set only after the confirmation, so cancelling needs no matching setLoading(false).
    setLoading(true);
    // The session, the id and the container are held locally because they are used after the wait
    // and before it is known whether the dialog still exists.
    const std::shared_ptr<SpaceEditSession> session = session_;
    const QString spaceId = space_.id;
    state::ProviderContainer& container = container_; // the window's: it outlives this dialog
    std::exception_ptr failure;
    try {
        co_await session->deleteFile(fileId, isNote);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, and without the dialog too, so whoever shows the files
    // gets the current state.
    container.invalidate(spaceFileInfosProvider(spaceId));
    if (!self)
        co_return;
    if (failure) {
        vlog::error("파일 삭제 오류: ", messageOf(failure));
        common::showSnackBar(this, QStringLiteral("삭제 실패: ") + messageOf(failure), common::SnackBarColor::red);
    } else {
        common::showSnackBar(this, QStringLiteral("\"%1\"이(가) 삭제되었습니다.").arg(fileName), common::SnackBarColor::green);
    }
    // Both outcomes meet here, so a failed delete unlocks the buttons as well.
    setLoading(false);
}

// Follows the same course as deleteFile, with the id as the first argument and the session's own
// call for videos.
QCoro::Task<> SpaceEditDialog::deleteYouTubeFile(QString fileId, QString fileName)
{
    const QPointer<SpaceEditDialog> self(this);
    const QString body = QStringLiteral("정말로 <b style=\"color: %1\">\"%2\"</b> 영상을 삭제하시겠습니까?")
                             .arg(style::css(style::lightBlue), fileName.toHtmlEscaped());
    const bool yes = co_await confirm(this, QStringLiteral("YouTube 영상 삭제"), body, QStringLiteral("취소"), QStringLiteral("삭제"),
                                      colors::red, QStringLiteral("spaceEditDelete"));
    if (!self || !yes)
        co_return;
    setLoading(true);
    const std::shared_ptr<SpaceEditSession> session = session_;
    const QString spaceId = space_.id;
    state::ProviderContainer& container = container_; // the window's: it outlives this dialog
    std::exception_ptr failure;
    try {
        co_await session->deleteYouTubeFile(fileId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the dialog check, because the reload is due even when nobody is left to see the
    // message.
    container.invalidate(spaceFileInfosProvider(spaceId));
    if (!self)
        co_return;
    if (failure)
        common::showSnackBar(this, QStringLiteral("삭제 실패: ") + messageOf(failure), common::SnackBarColor::red);
    else
        common::showSnackBar(this, QStringLiteral("\"%1\"이(가) 삭제되었습니다.").arg(fileName), common::SnackBarColor::green);
    setLoading(false);
}

} // namespace vantorel::command
