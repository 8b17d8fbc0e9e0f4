/*
 * Builds the cards, rows and dialogs through which content is picked: files, a video link or
 * notes, plus a yes/no question. The two dialog coroutines make a dialog, suspend on dialogAnswer
 * and turn the resulting code into a value. The note picker instead keeps its own list of chosen
 * notes and redraws itself from that list after a toggle or a new set of notes. It does not fetch
 * notes itself; loadOwnNotes reads them and a caller hands them over. Several style sheets select
 * by object name, so a widget's name has to be set before its sheet is made.
 */
#include "features/command/views/widgets/space_widgets.h"

#include "common/services/signed_in_user.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "core/state/provider_container.h"
#include "features/command/views/widgets/space_style.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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

namespace {

// Works on a copy because the palette colours are shared constants. The alpha is replaced, not
// multiplied: a colour at 0.5 tinted with 0.2 ends at 0.2, not 0.1.
QColor tint(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(opacity);
    return c;
}

} // namespace

void TapFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // Calling an empty std::function throws, so an unset onTap is tested for. The base handler
    // still runs on this frame after onTap, so the callback must not delete the frame on the spot;
    // deleteLater is fine.
    if (event->button() == Qt::LeftButton && onTap)
        onTap();
    QFrame::mouseReleaseEvent(event);
}

void CoalescedCall::schedule()
{
    // Later requests in the same turn end here: three calls to schedule() before the timer fires
    // run the action once.
    if (pending_)
        return;
    pending_ = true;
    // With owner_ as the context, Qt drops the call if the owner is destroyed first. The lambda
    // also uses this object, so it must live as long as its owner, as a member of the owner does.
    QTimer::singleShot(0, owner_, [this] {
        // Cleared before the action runs, so a schedule() made from inside the action queues
        // another run instead of being swallowed.
        pending_ = false;
        action_();
    });
}

QCoro::Task<QList<notes::NoteModel>> loadOwnNotes(state::ProviderContainer& container)
{
    // The container is read only before the coroutine first suspends, so the fetch does not depend
    // on the reference staying valid.
    const QString userId = container.read(common::signedInUserIdProvider);
    // Signed out, the answer is an empty list and the repository is not asked.
    if (userId.isEmpty())
        co_return QList<notes::NoteModel>{};
    // This shared pointer lives in the coroutine frame and keeps the repository alive while the
    // fetch is pending.
    const std::shared_ptr<notes::NoteRepository> repository = container.read(notes::noteRepository);
    co_return co_await repository->fetchMyNotes(userId);
}

QString noteTimeText(const notes::NoteModel& note)
{
    // The time is moved to the viewer's zone first, so the date can change too: 23:30 UTC on the
    // 1st reads 08:30 on the 2nd at UTC+9. An invalid time gives an empty string.
    return note.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

ContentCard::ContentCard(icons::Glyph icon, const QString& title, const QString& subtitle, const QString& objectName,
                         QWidget* parent)
    : QFrame(parent), icon_(icon)
{
    // Has to come before restyle(), which puts this name into its selector; without it the card
    // would get neither fill nor focus border.
    setObjectName(objectName);
    setFixedHeight(120);
    // Lets the card take focus by Tab as well as by click; without focus it would get no key
    // events and never show its :focus border.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    iconLabel_ = new QLabel(this);
    column->addWidget(iconLabel_);
    column->addStretch();
    title_ = new common::ElidedLabel(title, this);
    subtitle_ = new common::ElidedLabel(subtitle, this);
    // One font object serves both labels. setFont stores its own copy, so the second round of
    // changes leaves the title at 16 px bold.
    QFont font = title_->font();
    font.setPixelSize(16);
    font.setBold(true);
    title_->setFont(font);
    font.setPixelSize(12);
    font.setBold(false);
    subtitle_->setFont(font);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    // Comes last because restyle() uses all three labels.
    restyle();
}

void ContentCard::setCardEnabled(bool enabled)
{
    // The card keeps its own flag and stays enabled as a QWidget, so it can still take focus. The
    // mouse and key handlers therefore have to test enabled_ themselves.
    enabled_ = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    restyle();
}

// Derives all colours from enabled_ alone, so it can be run any number of times and in either
// direction.
void ContentCard::restyle()
{
    const QColor text = enabled_ ? QColor(Qt::white) : style::whiteAt(0.54);
    QColor fill = style::surface;
    if (!enabled_)
        fill.setAlphaF(0.5);
    // The name in the selector matters: QLabel derives from QFrame, so a bare QFrame rule would
    // also put the fill and border on the labels inside the card.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; } QFrame#%1:focus { border: 1px solid %3; }")
                      .arg(objectName(), style::css(fill), style::css(style::accent)));
    icons::setLabelIcon(iconLabel_, icon_, 24, text);
    iconLabel_->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(style::css(style::whiteAt(25.0 / 255))));
    iconLabel_->setFixedSize(36, 36);
    iconLabel_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(text)));
    subtitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(style::css(enabled_ ? style::whiteAt(0.8) : style::whiteAt(0.54))));
}

void ContentCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing after dragging off the card cancels the tap. The position is in the card's own
    // coordinates, as rect() is.
    if (enabled_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QFrame::mouseReleaseEvent(event);
}

void ContentCard::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key and Enter the one on the keypad. Leaving without the base handler
    // keeps the event accepted, so a surrounding dialog does not also press its default button.
    if (enabled_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The cards and the row have no parent yet. The caller must put the row into a widget's layout,
// which then takes the cards over. The prefix keeps names apart: "new" gives "newFilesCard".
ContentCards contentCards(const QString& namePrefix, icons::Glyph fileIcon)
{
    ContentCards cards;
    cards.files = new ContentCard(fileIcon, QStringLiteral("파일"), QStringLiteral("PDF, DOCX, HWP 등"), namePrefix + QStringLiteral("FilesCard"));
    cards.video = new ContentCard(icons::material::smartDisplay, QStringLiteral("YouTube"), QStringLiteral("동영상 자막 추출"),
                                  namePrefix + QStringLiteral("YouTubeCard"));
    cards.notes = new ContentCard(icons::material::noteAdd, QStringLiteral("노트"), QStringLiteral("내가 작성한 노트"),
                                  namePrefix + QStringLiteral("NotesCard"));
    cards.row = new QHBoxLayout;
    cards.row->setSpacing(12);
    // Equal stretch shares the width left by the two gaps: a row 384 wide leaves 360, so 120 per
    // card.
    for (ContentCard* card : {cards.files, cards.video, cards.notes})
        cards.row->addWidget(card, 1);
    return cards;
}

// The row is returned without a parent, so the caller takes ownership by adding it to a layout. An
// empty subtitle adds no second line at all, not a blank one.
QFrame* contentRow(icons::Glyph icon, const QColor& color, const QString& title, const QString& subtitle,
                   std::function<void()> onRemove, const QString& objectName)
{
    auto* row = new QFrame;
    row->setObjectName(objectName);
    row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }").arg(objectName, style::css(style::surface)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 8, 10);
    auto* box = new QLabel;
    icons::setLabelIcon(box, icon, 20, color);
    box->setFixedSize(36, 36);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(style::css(tint(color, 0.2))));
    line->addWidget(box);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new common::ElidedLabel(title);
    name->setObjectName(QStringLiteral("contentRowTitle"));
    QFont font = name->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        QLabel* second = style::label(subtitle, style::whiteAt(0.7), 12);
        second->setObjectName(QStringLiteral("contentRowSubtitle"));
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    if (onRemove) {
        QToolButton* remove = style::iconButton(icons::material::close, style::whiteAt(0.7), QStringLiteral("삭제"),
                                                QStringLiteral("contentRowRemove"), 16);
        // The callback runs while the button is still emitting clicked, so it must remove the row
        // with deleteLater or in a later turn, not delete it directly.
        QObject::connect(remove, &QToolButton::clicked, row, [onRemove] { onRemove(); });
        line->addWidget(remove);
    }
    return row;
}

// The pointer must not be null and must stay valid until the dialog has been answered, since it is
// written during typing and read after the wait.
QCoro::Task<std::optional<QString>> askYouTubeUrl(QWidget* parent, QString* kept)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("YouTube URL 추가"));
    dialog->setObjectName(QStringLiteral("youtubeUrlDialog"));
    style::darkDialog(dialog);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold; font-size: 18px;"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("youtubeUrlField"));
    field->setFixedWidth(400);
    field->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    field->setText(*kept);
    dialog->setBody(field);
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("youtubeUrlCancel"), common::AppDialog::Reject)
        ->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(style::css(style::whiteAt(0.7))));
    QPushButton* add = dialog->addButton(QStringLiteral("추가"), QStringLiteral("youtubeUrlAdd"), common::AppDialog::Accept);
    add->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-weight: bold;").arg(style::css(style::accent)));
    // Makes Enter in the field press the add button.
    dialog->setDefaultButton(add);
    QPointer<QLineEdit> input(field);
    // Connected after the kept text is filled in, so opening the dialog writes nothing back.
    // Writing through on each edit means the text survives a cancel, and the field need not be
    // read once the dialog has closed.
    QObject::connect(field, &QLineEdit::textChanged, field, [kept](const QString& text) { *kept = text; });
    field->setFocus();
    const int answer = co_await common::dialogAnswer(dialog);
    // Returns before the clear below, which is what keeps the typed text for the next opening.
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    // Typing "  abc " returns "abc" and leaves the kept text empty. A field of blanks is cleared
    // as well, but yields nothing.
    const QString link = kept->trimmed();
    kept->clear();
    if (link.isEmpty())
        co_return std::nullopt;
    co_return link;
}

// The object name is also the root of the button names: "leaveSpace" gives "leaveSpaceCancel" and
// "leaveSpaceConfirm".
QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& body, const QString& cancelText,
                          const QString& confirmText, const QColor& confirmColor, const QString& objectName)
{
    auto* dialog = new common::AppDialog(parent, title);
    dialog->setObjectName(objectName);
    style::darkDialog(dialog);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold; font-size: 18px;"));
    QLabel* text = dialog->setText(body);
    // Set explicitly so that Qt does not guess from the text whether it holds markup. A bare "<"
    // or "&" in the body is therefore read as markup.
    text->setTextFormat(Qt::RichText);
    text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    dialog->addButton(cancelText, objectName + QStringLiteral("Cancel"), common::AppDialog::Reject)
        ->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; padding: 8px 12px;").arg(style::css(style::whiteAt(0.7))));
    QPushButton* yes = dialog->addButton(confirmText, objectName + QStringLiteral("Confirm"), common::AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 8px 14px; }")
                           .arg(style::css(confirmColor)));
    const int answer = co_await common::dialogAnswer(dialog);
    // Every answer but Accepted counts as a refusal.
    co_return answer == QDialog::Accepted;
}

// Both modes share the header and the list and differ in the footer. In Live mode confirm_ stays
// null, which rebuild() uses to tell the modes apart.
NotePickerDialog::NotePickerDialog(QWidget* parent, Mode mode, QList<notes::NoteModel> notes, QList<notes::NoteModel> chosen,
                                   bool loading)
    : AppDialog(parent), mode_(mode), notes_(std::move(notes)), chosen_(std::move(chosen)), loading_(loading)
{
    setObjectName(QStringLiteral("notePickerDialog"));
    style::darkDialog(this);
    setPadding(24);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(style::label(QStringLiteral("노트 선택"), Qt::white, 18, true));
    badge_ = style::label(QString(), style::accent, 12);
    badge_->setObjectName(QStringLiteral("notePickerBadge"));
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 8px;")
                              .arg(style::css(style::accent), style::css(tint(style::accent, 0.2))));
    head->addWidget(badge_);
    head->addStretch();
    QToolButton* close = style::iconButton(icons::material::close, Qt::white, QString(), QStringLiteral("notePickerClose"), 22);
    // Rejects in both modes. In Live mode this does not take back toggles that were already
    // reported.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    column->addLayout(head);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    list_ = new QVBoxLayout(holder);
    list_->setSpacing(8);
    list_->setContentsMargins(0, 8, 0, 8);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    if (mode_ == Mode::Live) {
        QPushButton* done = style::textButton(QStringLiteral("완료"), style::accent, QStringLiteral("notePickerDone"));
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        foot->addWidget(done);
    } else {
        QPushButton* cancel = style::textButton(QStringLiteral("취소"), style::whiteAt(0.7), QStringLiteral("notePickerCancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        foot->addWidget(cancel);
        confirm_ = style::filledButton(QStringLiteral("완료"), style::accent, QStringLiteral("notePickerConfirm"));
        connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
        foot->addWidget(confirm_);
    }
    column->addLayout(foot);
    setBody(body);
    const QSize window = windowSize();
    // Without a valid window size the card keeps its natural size. A window of 1280 by 800 gives a
    // card of 640 by 480.
    if (window.isValid())
        resizeCard(QSize(window.width() / 2, int(window.height() * 0.6)));
    // Has to follow the building above, as it fills badge_, list_ and, where present, confirm_.
    rebuild();
}

// Replaces the offered notes but not the choice: a chosen note that is missing from the new list
// still counts in the badge and in chosen().
void NotePickerDialog::setNotes(QList<notes::NoteModel> notes, bool loading)
{
    notes_ = std::move(notes);
    loading_ = loading;
    rebuild();
}

bool NotePickerDialog::isChosen(const notes::NoteModel& note) const
{
    // Compared by id, so a freshly loaded copy of a note still matches the chosen one after its
    // title has changed.
    for (const notes::NoteModel& c : chosen_)
        if (c.id == note.id)
            return true;
    return false;
}

// The note must not be an element of chosen_ itself: removing it would leave the reference
// dangling before the signal goes out.
void NotePickerDialog::toggle(const notes::NoteModel& note)
{
    if (isChosen(note))
        chosen_.removeIf([&](const notes::NoteModel& c) { return c.id == note.id; });
    else
        chosen_.append(note);
    // Sent in both modes and after the list has changed, so a slot that reads chosen() sees the
    // new state.
    emit toggled(note);
    rebuild();
}

void NotePickerDialog::rebuild()
{
    // The chosen count drives the badge and the confirm button: at 2 they read "2개 선택됨" and "2개
    // 추가"; at 0 the badge hides and the button is disabled.
    const int n = int(chosen_.size());
    badge_->setText(QStringLiteral("%1개 선택됨").arg(n));
    badge_->setVisible(n > 0);
    if (confirm_) {
        confirm_->setText(n > 0 ? QStringLiteral("%1개 추가").arg(n) : QStringLiteral("완료"));
        confirm_->setEnabled(n > 0);
    }
    // takeAt hands over the layout item but not its widget, so both are deleted. The trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tested before the empty case, so the message that there are no notes does not appear while
    // they are still being read.
    if (loading_) {
        list_->addWidget(new common::CustomLoadingIndicator(24, style::whiteAt(0.54)), 0, Qt::AlignCenter);
        return;
    }
    if (notes_.isEmpty()) {
        QLabel* empty = style::label(QStringLiteral("작성된 노트가 없습니다"), style::whiteAt(0.54), 14);
        empty->setObjectName(QStringLiteral("notePickerEmpty"));
        list_->addWidget(empty, 0, Qt::AlignCenter);
        return;
    }
    for (const notes::NoteModel& note : notes_) {
        const bool chosen = isChosen(note);
        auto* tile = new QPushButton;
        tile->setObjectName(QStringLiteral("notePickerTile"));
        tile->setCheckable(true);
        tile->setChecked(chosen);
        tile->setCursor(Qt::PointingHandCursor);
        // A push button sizes itself from its own text, which is empty here, and ignores the
        // layout placed inside it, so the height has to be given.
        tile->setFixedHeight(56);
        tile->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                         .arg(style::css(tint(style::accent, 0.2)), style::css(style::accent))
                                   : QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }")
                                         .arg(style::css(style::surface)));
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(12, 6, 12, 6);
        line->addWidget(style::iconLabel(icons::material::description, 20, chosen ? style::accent : style::whiteAt(0.54)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new common::ElidedLabel(note.title);
        title->setObjectName(QStringLiteral("notePickerTitle"));
        QFont font = title->font();
        font.setPixelSize(14);
        font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
        title->setFont(font);
        title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(chosen ? style::accent : QColor(Qt::white))));
        texts->addWidget(title);
        texts->addWidget(style::label(noteTimeText(note), chosen ? style::lightBlue : style::whiteAt(0.7), 12));
        line->addLayout(texts, 1);
        line->addWidget(style::iconLabel(chosen ? icons::material::checkCircle : icons::material::radioButtonUnchecked, 22,
                                         chosen ? style::accent : style::whiteAt(0.54)));
        // The tile holds its own copy, because setNotes() can replace notes_ and toggle() needs a
        // note that outlives the list changes.
        const notes::NoteModel copy = note;
        // Queued because toggle() ends in rebuild(), which deletes the tiles at once; a direct
        // call would destroy the button in the middle of its own click.
        connect(tile, &QPushButton::clicked, this, [this, copy] { toggle(copy); }, Qt::QueuedConnection);
        list_->addWidget(tile);
    }
    // Takes the spare height, so a short list stays at the top.
    list_->addStretch();
}

} // namespace vantorel::command
