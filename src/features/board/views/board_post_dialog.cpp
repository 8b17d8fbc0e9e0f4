/*
 * Builds the dialog in which a post is written or edited, and carries its content from the fields
 * to the backend. The base class owns the widgets and the save sequence, while the add and edit
 * dialogs supply record(), which makes the model, and write(), which stores it. Pictures enter the
 * body as local paths registered with images_, and save() uploads those before it asks for the
 * record. The slow steps are coroutines that the dialog may not survive, so each checks a QPointer
 * after waiting before it touches a member.
 */
#include "features/board/views/board_post_dialog.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/services/board_lists.h"
#include "features/board/services/post_images.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_style.h"
#include "features/board/views/desktop_image_embed_builder.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;

namespace {

// The body is a text box, not a page: the note editor's wide page margins are not for it.
void useBodyMargins(QTextDocument* document)
{
    QTextFrameFormat f = document->rootFrame()->frameFormat();
    f.setLeftMargin(style::bodyMargins.left());
    f.setTopMargin(style::bodyMargins.top());
    f.setRightMargin(style::bodyMargins.right());
    f.setBottomMargin(style::bodyMargins.bottom());
    // Qt drops a document's undo history when undo is switched off, so this belongs before the
    // first edit; the constructor calls it before load() can fill the body. The former setting is
    // put back afterwards.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false); // not an edit of the post
    document->rootFrame()->setFrameFormat(f);
    document->setUndoRedoEnabled(undo);
}

} // namespace

// Builds the shared widgets and leaves the virtual methods alone, since the derived part does not
// exist yet. The derived constructor does the rest: BoardEditDialog fills and shows header_, which
// starts hidden, and then calls load().
BoardPostDialog::BoardPostDialog(state::ProviderContainer& container, QWidget* parent, const QString& saveLabel,
                                 const QString& failurePrefix)
    : AppDialog(parent), container_(container), failurePrefix_(failurePrefix)
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    header_ = new QWidget(body);
    header_->hide();
    column->addWidget(header_);

    title_ = new QLineEdit(body);
    title_->setObjectName(QStringLiteral("postTitleField"));
    title_->setPlaceholderText(QStringLiteral("제목"));
    column->addWidget(title_);

    controller_ = new rich_text::RichTextController(this);
    editor_ = new rich_text::RichTextEditor(controller_, body);
    editor_->setObjectName(QStringLiteral("postBodyEditor"));
    editor_->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 6px; }")
                               .arg(style::colors::grey300.name()));
    images_ = new DesktopImageEmbedBuilder(editor_);
    // The shared pointer gets a deleter that does nothing, so it never destroys the builder. The
    // dialog goes on using the same object through images_ to register and list local files.
    editor_->setEmbedViews({std::shared_ptr<rich_text::EmbedView>(images_, [](rich_text::EmbedView*) {})});
    // In a Qt scroll area, drag and drop events arrive at the viewport and not at the editor
    // widget itself, so eventFilter() has to watch the viewport.
    editor_->viewport()->installEventFilter(this);
    useBodyMargins(controller_->document());

    // One row of the eight buttons, scrolling sideways when it does not fit.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The first column is both the button's object name and the key that toolButton() compares on
    // a click. A name changed here must change there too, or the button does nothing.
    const struct {
        const char* name;
        icons::Glyph glyph;
        const char* tip;
    } buttons[] = {{"toolbarBold", icons::material::formatBold, "굵게"},
                   {"toolbarItalic", icons::material::formatItalic, "기울임"},
                   {"toolbarUnderline", icons::material::formatUnderlined, "밑줄"},
                   {"toolbarImage", icons::material::image, "이미지"},
                   {"toolbarOrderedList", icons::material::formatListNumbered, "번호 목록"},
                   {"toolbarBulletList", icons::material::formatListBulleted, "글머리 목록"},
                   {"toolbarChecklist", icons::material::checklist, "체크리스트"},
                   {"toolbarQuote", icons::material::formatQuote, "인용"}};
    for (const auto& b : buttons) {
        QToolButton* button = toolButton(QString::fromLatin1(b.name), QString::fromUtf8(b.tip), strip);
        button->setIcon(icons::icon(b.glyph, style::colors::grey800));
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* toolbar = new QScrollArea(body);
    toolbar->setObjectName(QStringLiteral("postToolbar"));
    toolbar->setFixedHeight(42);
    toolbar->setFrameShape(QFrame::NoFrame);
    toolbar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolbar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolbar->setWidgetResizable(true);
    // The strip was made without a parent; setWidget() takes ownership of it.
    toolbar->setWidget(strip);
    column->addWidget(toolbar);
    column->addWidget(editor_, 1);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = new QLabel(QStringLiteral("게시판 선택"), body);
    pickerRow->addWidget(pickerLabel);
    picker_ = new QComboBox(body);
    picker_->setObjectName(QStringLiteral("boardPicker"));
    // Leaves out the first two tabs, which are lists and not boards a post can belong to. load()
    // searches the same shortened list, so its index fits the picker without an offset.
    picker_->addItems(tabs().mid(2));
    // No board is chosen at first. The index -1 is what save() tests to refuse a post without a
    // board.
    picker_->setCurrentIndex(-1);
    picker_->setPlaceholderText(QStringLiteral("게시판 선택"));
    picker_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }")); // the list drops from the box itself
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);
    setBody(body);

    addButton(QStringLiteral("취소"), QStringLiteral("postCancel"), Reject);
    QPushButton* saveButton = addButton(saveLabel, QStringLiteral("postSave"), Plain);
    // The click does not close the dialog. save() calls accept() itself once the write has
    // succeeded, so a failed save leaves the text in place.
    connect(saveButton, &QPushButton::clicked, this, [this] { async::runDetached([this] { return save(); }, "saving a post"); });
}

// Makes one toolbar button and routes its click by name. Inline styles go to toggleInline(), line
// styles to toggleLine() with the value to set, and the image button starts a coroutine.
QToolButton* BoardPostDialog::toolButton(const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIconSize({22, 22});
    button->setFocusPolicy(Qt::NoFocus); // the body keeps its selection
    connect(button, &QToolButton::clicked, this, [this, name] {
        if (name == QLatin1String("toolbarBold"))
            toggleInline(QStringLiteral("bold"));
        else if (name == QLatin1String("toolbarItalic"))
            toggleInline(QStringLiteral("italic"));
        else if (name == QLatin1String("toolbarUnderline"))
            toggleInline(QStringLiteral("underline"));
        else if (name == QLatin1String("toolbarImage"))
            async::runDetached([this] { return imageButtonPressed(); }, "picking an image");
        else if (name == QLatin1String("toolbarOrderedList"))
            toggleLine(QStringLiteral("list"), OrderedJson(QStringLiteral("ordered")));
        else if (name == QLatin1String("toolbarBulletList"))
            toggleLine(QStringLiteral("list"), OrderedJson(QStringLiteral("bullet")));
        else if (name == QLatin1String("toolbarChecklist"))
            toggleLine(QStringLiteral("list"), OrderedJson(QStringLiteral("unchecked")));
        else if (name == QLatin1String("toolbarQuote"))
            toggleLine(QStringLiteral("blockquote"), OrderedJson(true));
    });
    return button;
}

// Sends the opposite of what the selection has now: true when the style is off, an empty value
// when it is on. Focus then goes back to the editor so that typing continues there.
void BoardPostDialog::toggleInline(const QString& key)
{
    const bool on = controller_->selectionStyle().value(key).toBool();
    controller_->formatSelection(key, on ? OrderedJson() : OrderedJson(true));
    editor_->setFocus();
}

// A line style can hold one of several values under one key, so the button clears it only when the
// current value is its own. On a "bullet" line the "ordered" button replaces the value; on an
// "ordered" line it clears it. The checklist button also counts "checked" as its own, so a ticked
// item is cleared and not just unticked. The quote is a plain true, compared as a boolean.
void BoardPostDialog::toggleLine(const QString& key, const OrderedJson& value)
{
    const OrderedJson current = controller_->selectionStyle().value(key);
    const bool same = current.isString() ? current.toString() == value.toString() || (value.toString() == QLatin1String("unchecked") && current.toString() == QLatin1String("checked"))
                                         : current.toBool() && value.toBool();
    controller_->formatSelection(key, same ? OrderedJson() : value);
    editor_->setFocus();
}

void BoardPostDialog::load(const BoardModel& post)
{
    title_->setText(post.title);
    // Unreadable content is logged and not passed on, so the dialog still opens with the title and
    // the board filled in. When fromJson() throws, setDelta() is not reached and the body stays as
    // it was.
    try {
        controller_->setDelta(Delta::fromJson(post.content));
    } catch (const std::exception& e) {
        vlog::warn("A post's content could not be read: ", e.what());
    }
    // A board name that is not in the list gives -1, which leaves the picker without a choice, and
    // save() then asks for one.
    picker_->setCurrentIndex(int(tabs().mid(2).indexOf(post.boardName)));
}

void BoardPostDialog::showEvent(QShowEvent* event)
{
    // Sized on show, from the window as it is then: a 1000 x 800 window gives a card of 850 x 640.
    resizeCard(style::dialogSize(windowSize()));
    AppDialog::showEvent(event);
}

QCoro::Task<> BoardPostDialog::imageButtonPressed()
{
    // The dialog can be destroyed while the system's file picker is open. The pointer becomes null
    // in that case, and nothing of this object may be used after the wait.
    QPointer<BoardPostDialog> self(this);
    const QList<platform::FileFilter> filters{
        {QStringLiteral("이미지"), {"jpeg", "png", "jpg", "gif", "webp", "tif", "heic"}}};
    const QString title = QStringLiteral("이미지 선택");
    const QStringList picked = co_await platform::systemFileDialogs().openFiles(this, title, filters, false);
    if (!self || picked.isEmpty())
        co_return;
    const QString path = picked.first();
    // Registering comes before the embed goes in. save() passes the registered files to the
    // upload, so a path inserted without this step would not be among them.
    images_->allowLocalFile(path);
    // Read after the wait, so the picture goes where the selection starts now and not where it
    // started when the button was pressed.
    const qsizetype at = controller_->selection().start();
    controller_->insertEmbed(at, QStringLiteral("image"), OrderedJson(path));
}

void BoardPostDialog::onDragDone(const QStringList& localFiles)
{
    // eventFilter() also calls this for a drop whose URLs are all remote, and the list is then
    // empty.
    if (localFiles.isEmpty())
        return;
    const QString path = localFiles.first();
    const QString name = QFileInfo(path).fileName();
    // The file name decides whether the picture is accepted. The MIME type is looked up just for
    // the message, and nothing is registered or inserted.
    if (!PostImages::isSupportedImageName(name)) {
        const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
        common::showSnackBar(parentWidget(), QStringLiteral("지원되는 이미지 형식이 아닙니다: ") + mime + QStringLiteral(", ") + name);
        return;
    }
    images_->allowLocalFile(path);
    const rich_text::TextSelection s = controller_->selection();
    OrderedJson::Object embed;
    embed.push_back({QStringLiteral("image"), OrderedJson(path)});
    // The picture replaces the selection. With 4 to 9 selected, 5 positions from 4 on give way to
    // the embed, which takes one position, and the caret lands at 5.
    controller_->replaceEmbed(s.start(), s.end() - s.start(), OrderedJson(embed), rich_text::TextSelection::caret(s.start() + 1));
    common::showSnackBar(parentWidget(), QStringLiteral("이미지가 삽입되었습니다."));
}

// Takes over drags that carry URLs and leaves others, such as dragged text, to the editor.
// Returning true stops the event there, so the editor does not handle the same drop a second time.
bool BoardPostDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
            // the two types.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                QStringList files;
                for (const QUrl& url : e->mimeData()->urls())
                    if (url.isLocalFile())
                        files << url.toLocalFile();
                e->acceptProposedAction();
                onDragDone(files);
                return true;
            }
        }
    }
    return AppDialog::eventFilter(watched, event);
}

// Checks the fields, uploads the local pictures, builds the record from the stored content and
// writes it. saving_ is set before the first wait and makes a second click return at once until
// this run has ended.
QCoro::Task<> BoardPostDialog::save()
{
    if (saving_)
        co_return;
    QPointer<BoardPostDialog> self(this);
    // Messages go to the parent widget, so the success message does not depend on the dialog that
    // accept() closes.
    QWidget* host = parentWidget();
    // A body of length 1 counts as empty, which fits a text that has just its closing line break.
    if (picker_->currentIndex() < 0 || title_->text().isEmpty() || controller_->length() <= 1) {
        common::showSnackBar(host, QStringLiteral("모든 필드를 채워주세요."));
        co_return;
    }
    saving_ = true;
    // The body and its file list are taken together before the wait, so later edits cannot make
    // them disagree. The title and the board are read after the upload, in record().
    const QJsonArray content = controller_->toDelta().toJson();
    const QSet<QString> local = images_->localFiles();
    std::optional<QString> failure;
    try {
        PostImages uploads(common::backendClient(container_));
        const QJsonArray stored = co_await uploads.uploadLocalImages(content, local);
        // record() reads the widgets and write() is a virtual call, so both need the dialog to be
        // alive.
        if (!self)
            co_return;
        const BoardModel post = record(stored);
        co_await write(post);
    } catch (const std::exception& e) {
        // Just keeps the text. The exception may arrive after the dialog is gone, so members are
        // not touched until the check below has passed.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Cleared for success and failure alike, so that after an error the user can press save again
    // with the fields unchanged.
    saving_ = false;
    if (failure) {
        vlog::warn("Saving a post failed: ", *failure);
        common::showSnackBar(host, failurePrefix_ + *failure, common::SnackBarColor::red);
        co_return;
    }
    common::showSnackBar(host, successMessage());
    accept();
}

// The anonymous choice is copied when the dialog is made; switching it on the board later does not
// change this post.
BoardAddDialog::BoardAddDialog(state::ProviderContainer& container, bool isAnonymous,
                               std::optional<QString> anonymousName, QWidget* parent)
    : BoardPostDialog(container, parent, QStringLiteral("저장"), QStringLiteral("오류 발생: ")),
      isAnonymous_(isAnonymous), anonymousName_(std::move(anonymousName))
{
    setObjectName(QStringLiteral("BoardAddDialog"));
}

BoardModel BoardAddDialog::record(const QJsonArray& content) const
{
    BoardModel post;
    post.title = titleField()->text();
    post.boardName = boardPicker()->currentText();
    post.content = content;
    post.creatorId = container_.read(common::signedInUserIdProvider);
    // Both times come from one reading of the clock, so a new post has equal values.
    post.createdAt = post.updatedAt = QDateTime::currentDateTime();
    post.likeCount = 0;
    post.isAnonymous = isAnonymous_;
    // A name is stored just for an anonymous post, even if the dialog was given one.
    post.anonymousName = isAnonymous_ ? anonymousName_ : std::nullopt;
    vlog::debug("Is Anonymous? ", isAnonymous_);
    return post;
}

// The post is taken by value, so the coroutine holds its own copy while it waits. An exception
// from the insert passes through the co_await to the handler in save().
QCoro::Task<> BoardAddDialog::write(BoardModel post)
{
    BoardViewModel& board = container_.notifier(boardProvider);
    co_await board.insertBoardData(post);
}

BoardEditDialog::BoardEditDialog(state::ProviderContainer& container, BoardModel post, QWidget* parent)
    : BoardPostDialog(container, parent, QStringLiteral("수정"), QStringLiteral("수정 중 오류 발생: ")),
      post_(std::move(post))
{
    setObjectName(QStringLiteral("BoardEditDialog"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("게시물 수정"), header_);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    row->addWidget(title, 1);
    auto* close = new QToolButton(header_);
    close->setObjectName(QStringLiteral("postEditClose"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(icons::material::close, style::colors::grey800));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    header_->show();
    // Reads the member, because the parameter was moved from in the initializer list. The base
    // constructor has already made the fields that this fills.
    load(post_);
}

BoardModel BoardEditDialog::record(const QJsonArray& content) const
{
    // Starts from the original post, so whatever the form does not offer, such as the creator, the
    // creation time and the likes, is carried over. post_ itself stays unchanged, and a repeated
    // save starts from the same values.
    BoardModel post = post_;
    post.title = titleField()->text();
    post.boardName = boardPicker()->currentText();
    post.content = content;
    post.updatedAt = QDateTime::currentDateTime();
    return post;
}

QCoro::Task<> BoardEditDialog::write(BoardModel post)
{
    BoardViewModel& board = container_.notifier(boardProvider);
    co_await board.updateBoard(post);
}

} // namespace vantorel::board
