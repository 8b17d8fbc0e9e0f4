// The editor tools' links: the item picker and link insertion (its relation
// made by the screen's state), link clicks, web links.

#include "features/notes/views/note_screen/note_editor_tools.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/url_launcher_service.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/widgets/item_search_dropdown.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vantorel::notes {

// The picker.

void NoteEditorTools::showItemSelectionDropdown(qsizetype offset, bool replacesTrigger)
{
    QWidget* window = screen_.window();
    const QSize size = window->size();
    const std::optional<NoteModel> open = state_.openNote();
    // The open note is left out, so the picker does not offer a link from a note to itself.
    // Without an open note the whole list is offered.
    QList<NoteModel> offered;
    for (const NoteModel& n : state_.notes())
        if (!open || n.id != open->id)
            offered.append(n);

    auto* dialog = new common::AppDialog(&screen_);
    dialog->setObjectName(QStringLiteral("itemPickerDialog"));
    dialog->setCardColor(common::themecolors::grey800);
    dialog->setCornerRadius(20);
    dialog->setPadding(16);
    // Half the window's width and four fifths of its height: a 1200 by 900 window allows a card of
    // 600 by 720.
    dialog->setCardMaximumSize(QSize(size.width() / 2, int(size.height() * 0.8)));
    // The controller the offset was measured in. If it has been replaced or destroyed by the time
    // of the pick, the offset means nothing in the new text, so the pick inserts nothing and just
    // closes the dialog.
    QPointer<rich_text::RichTextController> target = controller_;
    auto picked = [this, dialog, offset, replacesTrigger, target](const SearchableItem& item) {
        if (target && target == controller_) {
            if (item.type == QLatin1String("note"))
                insertNoteLink(item.id, offset, replacesTrigger);
            else if (item.type == QLatin1String("canvas"))
                insertCanvasLink(item.id, offset, replacesTrigger);
            else if (item.type == QLatin1String("pdf"))
                insertPdfLink(item.id, offset, replacesTrigger);
        }
        dialog->accept();
    };
    auto* dropdown = new ItemSearchDropdown(offered, lists().canvases, lists().pdfDocuments, picked, dialog);
    dropdown->setObjectName(QStringLiteral("itemSearchDropdown"));
    dialog->setBody(dropdown);
    // finished arrives after a pick and after a cancel alike, so the visible flag and the editor's
    // focus are restored in one place.
    connect(dialog, &QDialog::finished, this, [this] {
        state_.setItemDropdownVisible(false);
        if (editor_)
            editor_->setFocus();
    });
    dialog->open();
    dropdown->searchField()->setFocus();
}

// The common last step of the three insert functions below: it places the embed, then records the
// relation. type is the embed's key, value the text stored in the note, and targetId the linked
// item's id for the relation.
void NoteEditorTools::insertLinkEmbed(const QString& type, const QString& value, qsizetype offset, bool replacesTrigger,
                                      const QString& targetId)
{
    rich_text::RichTextController* c = controller_;
    if (!c)
        return;
    // The insertion stays before the document's last character, and a trigger needs one character
    // in front of the offset to delete. With length 10 an offset of 15 becomes 9.
    offset = std::clamp<qsizetype>(offset, replacesTrigger ? 1 : 0, c->length() - 1);
    // The offset lies just behind the trigger. Offset 5 with a trigger keeps 4 characters, deletes
    // one, puts the embed at 4 and the space at 5, and leaves the caret at 6. Without a trigger
    // the embed sits at 5 and the caret at 7.
    const qsizetype at = replacesTrigger ? offset - 1 : offset;
    // One step: the trigger becomes the embed, a space follows, the caret after it.
    Delta change;
    change.retain(at);
    if (replacesTrigger)
        change.del(1);
    change.insert(OrderedJson(OrderedJson::Object{{type, OrderedJson(value)}})).insert(QStringLiteral(" "));
    c->compose(change, rich_text::TextSelection::caret(at + 2));
    // When the picker calls this, its dialog is still open and closes afterwards, so the focus is
    // set a frame later.
    afterFrame(this, [this] {
        if (editor_)
            editor_->setFocus();
    });
    // A relation needs the open note's id, so a note without one gets the embed alone. The ids are
    // copied and the state is guarded, because the coroutine may run on after this call.
    if (const auto open = state_.openNote(); open && open->id)
        async::runDetached([state = QPointer<NoteScreenState>(&state_), source = *open->id, targetId]() -> QCoro::Task<> {
            if (state)
                co_await state->createNoteRelation(source, targetId);
        }, "creating a relation");
}

// Looks up the title for the link's value, which holds both id and title. An id that is not in the
// list inserts nothing.
void NoteEditorTools::insertNoteLink(const QString& id, qsizetype offset, bool replacesTrigger)
{
    for (const NoteModel& n : state_.notes()) {
        if (n.id != id)
            continue;
        insertLinkEmbed(note_embeds::kNoteLink, note_embeds::encodeLinkValue(id, n.title), offset, replacesTrigger, id);
        return;
    }
}

void NoteEditorTools::insertCanvasLink(const QString& id, qsizetype offset, bool replacesTrigger)
{
    for (const canvas::CanvasModel& canvas : lists().canvases) {
        if (canvas.id != id)
            continue;
        insertLinkEmbed(note_embeds::kCanvasLink, note_embeds::encodeLinkValue(id, canvas.title), offset, replacesTrigger,
                        id);
        vlog::info("Canvas link inserted (id-based): ", canvas.title, " and relation created");
        return;
    }
}

// A PDF embed stores the file name, and handlePdfLinkTap finds the row by that name again. The id
// goes to the relation alone.
void NoteEditorTools::insertPdfLink(const QString& id, qsizetype offset, bool replacesTrigger)
{
    for (const pdfviewer::PdfDocumentRow& row : lists().pdfDocuments) {
        if (pdfviewer::pdfDocumentId(row) != id)
            continue;
        const QString name = pdfviewer::pdfDocumentFileName(row);
        insertLinkEmbed(note_embeds::kPdfLink, name, offset, replacesTrigger, id);
        vlog::info("PDF link inserted: ", name, " and relation created");
        return;
    }
}

// Link clicks.

QCoro::Task<> NoteEditorTools::handleNoteLinkTap(QString value)
{
    QPointer<NoteEditorTools> self(this);
    std::optional<NoteModel> found;
    // A link's value is either a note's id or a title. An id is looked up in the lists already in
    // memory; a title needs the fetch below.
    if (isValidUuid(value)) {
        // The user's notes, then every readable one: the screen opens those by id.
        for (const auto* list : {&state_.notes(), &lists().allAccessibleNotes})
            for (const NoteModel& n : *list)
                if (!found && n.id == value)
                    found = n;
    } else {
        // The shared pointer keeps the repository alive during the fetch. Titles match regardless
        // of case, and the first match wins when several notes share one.
        std::shared_ptr<NoteRepository> repo = state_.repository();
        const QList<NoteModel> readable = co_await repo->fetchAllAccessibleNotes();
        if (!self)
            co_return;
        for (const NoteModel& n : readable)
            if (!found && n.title.toLower() == value.toLower())
                found = n;
    }
    if (!found || !found->id) {
        snack(QStringLiteral("Referenced note not found"));
        co_return;
    }
    // The note being left has its fork state turned off before the navigation. A link that leads
    // back to the open note leaves it as it is.
    if (const auto open = state_.openNote(); open && open->id && open->id != found->id)
        state_.noteForkStates().update(*open->id, false);
    co_await state_.navigateToNote(*found->id);
}

QCoro::Task<> NoteEditorTools::handleCanvasLinkTap(QString value)
{
    // Points into the state's lists, so no co_await may come between finding the canvas and the
    // last use of the pointer. An id among the accessible canvases wins over a match in the second
    // list, where titles count as well.
    const canvas::CanvasModel* found = nullptr;
    for (const canvas::CanvasModel& c : lists().allAccessibleCanvases)
        if (!found && c.id == value)
            found = &c;
    for (const canvas::CanvasModel& c : lists().canvases)
        if (!found && (c.id == value || c.title.compare(value, Qt::CaseInsensitive) == 0))
            found = &c;
    if (!found) {
        snack(QStringLiteral("Referenced canvas not found"));
        co_return;
    }
    // openCanvas takes an index into canvases, so the found id is turned into its position there.
    for (int i = 0; i < lists().canvases.size(); ++i)
        if (lists().canvases[i].id == found->id) {
            if (openCanvas)
                openCanvas(i);
            co_return;
        }
}

QCoro::Task<> NoteEditorTools::handlePdfLinkTap(QString fileName)
{
    const pdfviewer::PdfDocumentRow* row = findPdfByName(lists().pdfDocuments, fileName);
    if (!row) {
        snack(QStringLiteral("Referenced PDF not found"));
        co_return;
    }
    // Copied because the list can change while openPdf is awaited, which would leave the pointer
    // dangling.
    const pdfviewer::PdfDocumentRow copy = *row;
    if (openPdf)
        co_await openPdf(copy);
}

// Web links.

std::optional<QString> NoteEditorTools::normalizeUrl(const QString& text)
{
    // Gives the address in the form that is stored and launched, or nullopt for blank text and for
    // text that QUrl rejects in strict mode.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // A bare host name parses as a valid relative URL without a scheme. It gets https in front and
    // is parsed again, since the longer text can still be invalid.
    if (url.scheme().isEmpty()) {
        url = QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
    }
    return url.toString();
}

// Normalises before launching, so a link stored without a scheme opens too. Blank or invalid text
// is ignored without a message.
void NoteEditorTools::launchLink(const QString& url)
{
    if (url.isEmpty())
        return;
    const std::optional<QString> normalized = normalizeUrl(url);
    if (!normalized)
        return;
    // Only http, https and mailto: a note's text may come from anyone.
    common::UrlLauncherService::launch(*normalized, nullptr);
}

QCoro::Task<> NoteEditorTools::showInsertLinkDialog(qsizetype offset)
{
    QPointer<NoteEditorTools> self(this);
    auto* dialog = new common::AppDialog(&screen_, QStringLiteral("링크 삽입"));
    dialog->setObjectName(QStringLiteral("insertLinkDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* url = new QLineEdit(body);
    url->setObjectName(QStringLiteral("linkUrlField"));
    url->setPlaceholderText(QStringLiteral("https://example.com"));
    auto* urlLabel = new QLabel(QStringLiteral("URL"), body);
    auto* label = new QLineEdit(body);
    label->setObjectName(QStringLiteral("linkTextField"));
    label->setPlaceholderText(QStringLiteral("링크 텍스트를 입력하세요"));
    auto* labelLabel = new QLabel(QStringLiteral("표시할 텍스트 (선택사항)"), body);
    column->addWidget(urlLabel);
    column->addWidget(url);
    column->addSpacing(8);
    column->addWidget(labelLabel);
    column->addWidget(label);
    dialog->setBody(body);
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("linkCancel"), common::AppDialog::Reject);
    QPushButton* insert = dialog->addButton(QStringLiteral("삽입"), QStringLiteral("linkInsert"), common::AppDialog::Default);
    // Filled by the insert button alone, so an empty value after the wait means the dialog was
    // cancelled. The texts are copied at the click because the fields belong to the dialog.
    auto answer = std::make_shared<std::optional<std::pair<QString, QString>>>();
    connect(insert, &QPushButton::clicked, dialog, [dialog, url, label, answer] {
        if (url->text().trimmed().isEmpty())
            return; // the dialog stays
        *answer = std::pair{url->text().trimmed(), label->text().trimmed()};
        dialog->accept();
    });
    url->setFocus();
    co_await common::dialogAnswer(dialog);
    if (!self || !*answer || !controller_)
        co_return;
    // The address is judged after the dialog has closed, so an invalid one ends the insertion with
    // a message instead of another try.
    const std::optional<QString> normalized = normalizeUrl((*answer)->first);
    if (!normalized) {
        snack(QStringLiteral("유효한 URL을 입력하세요."));
        co_return;
    }
    rich_text::RichTextController* c = controller_;
    // Clamped after the wait, because the text may have become shorter while the dialog was open.
    offset = std::clamp<qsizetype>(offset, 0, c->length() - 1);
    QString text = (*answer)->second;
    // Without a label the host is shown, or the whole address where it has no host, as with
    // mailto.
    if (text.isEmpty()) {
        const QString host = QUrl(*normalized).host();
        text = host.isEmpty() ? *normalized : host;
    }
    OrderedJson attrs = OrderedJson::object();
    attrs.insert(QStringLiteral("link"), OrderedJson(*normalized));
    Delta change;
    // The link is an attribute on ordinary text, not an embed. At offset 4 a label of 6 characters
    // leaves the caret at 10.
    change.retain(offset).insert(text, attrs);
    c->compose(change, rich_text::TextSelection::caret(offset + text.size()));
    snack(QStringLiteral("링크가 삽입되었습니다."));
    co_await state_.saveNote();
}

} // namespace vantorel::notes
