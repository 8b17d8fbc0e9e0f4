/*
 * Collects a title, a Markdown description and sharing settings for a list of nodes and stores
 * them as a template. A click on the save button starts a detached coroutine that checks the
 * inputs, calls the shared operations notifier and waits for its answer. The same provider's state
 * drives the buttons and the spinner through followSaving(), so the coroutine never switches them
 * itself. Success sets the result and accepts the dialog; a failed check or save leaves it open.
 * The dialog may be closed or destroyed while the save is pending, and the steps after the wait
 * allow for both.
 */
#include "features/automation/views/templates/template_save_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/automation/view_models/template_notifiers.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/widgets/dialog_result.h"
#include "features/automation/views/cell_editor/markdown_description_editor.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
using namespace std::chrono_literals;

namespace {

// The two values shareLevel() can return; they are passed on to the save as they stand.
const QString viewOnly = QStringLiteral("view_only");
const QString forkEdit = QStringLiteral("fork_edit");

QString hintCss() { return QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::grey400)); }

// The style is bound to the object name, so the background paints this frame and not the labels
// and buttons inside it. Each box therefore needs a name that no widget within it shares.
QFrame* darkBox(QWidget* parent, const QString& name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }").arg(name, style::css(style::grey800)));
    return frame;
}

// A choice on a dark box: its text white, its tick or dot in the accent on a
// light well. The text's colour comes from the palette, not a style sheet,
// which would also paint the tick white on white.
void showChoiceOnDark(QAbstractButton* button)
{
    // Starts from the button's own palette, so the roles not set below keep their colours.
    QPalette colours = button->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Base, common::palette::darkBoxChoiceWell);
    colours.setColor(QPalette::Text, common::palette::darkBoxChoiceMark);
    button->setPalette(colours);
}

// An icon and a bold heading at the top of a box.
QHBoxLayout* boxHeading(QWidget* box, common::icons::Glyph glyph, const QString& text)
{
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icons::setLabelIcon(icon, glyph, 18, style::blue200);
    row->addWidget(icon);
    auto* heading = new QLabel(text, box);
    // Sets the weight only; the white comes from the QLabel rule on the dialog's content widget,
    // which is an ancestor of both boxes.
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->addWidget(heading, 1);
    return row;
}

} // namespace

// Sums the outgoing links: if A leads to B and C, and B leads to C, the result is 2 + 1 + 0 = 3.
// An empty list gives 0, and the entries must not be null.
int TemplateSaveDialog::connectionCount(const QList<ScriptNodePtr>& nodes)
{
    int count = 0;
    for (const ScriptNodePtr& node : nodes)
        count += int(node->nextNodes.size());
    return count;
}

TemplateSaveDialog::TemplateSaveDialog(state::ProviderContainer& container, QWidget* parent, QList<ScriptNodePtr> nodes)
    : common::AppDialog(parent, QStringLiteral("Save Template to Cloud")), container_(container), nodes_(std::move(nodes))
{
    setObjectName(QStringLiteral("templateSaveDialog"));
    setCardColor(style::grey900);
    titleLabel()->setStyleSheet(QStringLiteral("color: white;"));
    auto* content = new QWidget;
    // The two names in the second rule are those buildContents() gives its labels, and the indent
    // is lost if they drift apart.
    content->setStyleSheet(QStringLiteral("QLabel { color: white; } "
                                          "QLabel#templateNodeCount, QLabel#templateConnectionCount { margin-left: 8px; }"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);

    column->addWidget(new QLabel(QStringLiteral("Template Title *"), content));
    title_ = new QLineEdit(content);
    title_->setObjectName(QStringLiteral("templateTitle"));
    title_->setPlaceholderText(QStringLiteral("Enter a descriptive title for your template"));
    title_->setMaxLength(100);
    column->addWidget(title_);
    auto* under = new QHBoxLayout;
    titleError_ = new QLabel(QStringLiteral("템플릿 이름을 입력해주세요"), content);
    titleError_->setObjectName(QStringLiteral("templateTitleError"));
    titleError_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(style::css(style::red300)));
    titleError_->hide();
    under->addWidget(titleError_);
    under->addStretch();
    auto* counter = new QLabel(content);
    counter->setObjectName(QStringLiteral("templateTitleCounter"));
    counter->setStyleSheet(hintCss());
    // Counts QString units, the same measure as the maximum length above, so the counter ends at
    // 100/100.
    const auto count = [this, counter] { counter->setText(QStringLiteral("%1/100").arg(title_->text().size())); };
    connect(title_, &QLineEdit::textChanged, counter, count);
    // The signal fires only on a change, so this first call puts up 0/100.
    count();
    under->addWidget(counter);
    column->addLayout(under);

    column->addWidget(new QLabel(QStringLiteral("Description (Markdown Supported)"), content));
    // The editor hands its text over through this callback, and saveTemplate() reads description_
    // instead of asking the editor. Until the first call description_ has no value, which counts
    // as no description.
    editor_ = new MarkdownDescriptionEditor([this](const QString& text) { description_ = text; }, std::nullopt, content);
    column->addWidget(editor_);
    column->addWidget(buildSharing(content));
    column->addWidget(buildContents(content));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    scroll->setFixedSize(800, 500);
    setBody(scroll);

    cancel_ = addButton(QStringLiteral("Cancel"), QStringLiteral("templateSaveCancel"), Reject);
    save_ = addButton(QStringLiteral("Save Template"), QStringLiteral("templateSaveConfirm"), Default);
    // A child of the button but in no layout; followSaving() places it by hand.
    saving_ = new common::CustomLoadingIndicator(14, Qt::white, save_);
    saving_->hide();
    // The lambda is not a coroutine itself: it calls the member, whose frame keeps the dialog
    // pointer, so the save does not depend on the lambda's captures staying alive.
    connect(save_, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return saveTemplate(); }, "template save"); });
    // Registered after both buttons and the spinner exist, since followSaving() uses all three.
    container_.watch(templateOperationsProvider, this, [this](const auto&) { followSaving(); });
    // Sets the first text, icon and style without waiting for a change, and shows a save that is
    // already running when the dialog opens.
    followSaving();
}

QWidget* TemplateSaveDialog::buildSharing(QWidget* parent)
{
    QFrame* box = darkBox(parent, QStringLiteral("sharingBox"));
    auto* column = new QVBoxLayout(box);
    column->addLayout(boxHeading(box, style::glyphs::share, QStringLiteral("Sharing Settings")));
    public_ = new QCheckBox(QStringLiteral("Make this template public"), box);
    public_->setObjectName(QStringLiteral("templatePublic"));
    showChoiceOnDark(public_);
    column->addWidget(public_);
    auto* publicHint = new QLabel(QStringLiteral("Others can find and use this template"), box);
    publicHint->setStyleSheet(hintCss() + QStringLiteral(" margin-left: 22px;"));
    column->addWidget(publicHint);

    access_ = new QWidget(box);
    auto* access = new QVBoxLayout(access_);
    access->setContentsMargins(22, 6, 0, 0);
    access->addWidget(new QLabel(QStringLiteral("Access Level"), access_));
    auto* options = new QGridLayout;
    share_ = new QButtonGroup(this);
    // A button reads a single ampersand as a shortcut mark, so the title doubles it to show one.
    // The line below is a plain label without a buddy, where one is enough.
    const struct {
        QString name, title, line;
    } levels[] = {{QStringLiteral("shareViewOnly"), QStringLiteral("View Only"), QStringLiteral("Can use template")},
                  {QStringLiteral("shareForkEdit"), QStringLiteral("Fork && Edit"), QStringLiteral("Can copy & modify")}};
    // The index serves as grid column and as button id, and shareLevel() relies on id 1 being the
    // second entry. Reordering the table means changing that method too.
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(levels[i].title, access_);
        radio->setObjectName(levels[i].name);
        showChoiceOnDark(radio);
        // One option is checked from the start, so the group has a choice even if the user never
        // opens it.
        radio->setChecked(i == 0);
        share_->addButton(radio, i);
        options->addWidget(radio, 0, i);
        auto* line = new QLabel(levels[i].line, access_);
        line->setStyleSheet(hintCss() + QStringLiteral(" margin-left: 22px;"));
        options->addWidget(line, 1, i);
    }
    access->addLayout(options);
    column->addWidget(access_);
    // The checkbox starts unchecked and toggled fires only on a change, so the options have to be
    // hidden here once.
    access_->setVisible(false);
    connect(public_, &QCheckBox::toggled, access_, &QWidget::setVisible);
    return box;
}

// The counts are taken once, from the same nodes_ that the save passes on.
QWidget* TemplateSaveDialog::buildContents(QWidget* parent)
{
    QFrame* box = darkBox(parent, QStringLiteral("contentsBox"));
    auto* column = new QVBoxLayout(box);
    column->addLayout(boxHeading(box, icons::material::info, QStringLiteral("Template Contents")));
    column->setSpacing(6);
    auto* nodes = new QLabel(QStringLiteral("• %1 nodes").arg(nodes_.size()), box);
    nodes->setObjectName(QStringLiteral("templateNodeCount"));
    column->addWidget(nodes);
    auto* connections = new QLabel(QStringLiteral("• %1 connections").arg(connectionCount(nodes_)), box);
    connections->setObjectName(QStringLiteral("templateConnectionCount"));
    column->addWidget(connections);
    return box;
}

bool TemplateSaveDialog::isPublic() const { return public_->isChecked(); }

// Any id but 1 falls back to view only. Unchecking public hides the options without resetting
// them, so a private template still carries the last level picked.
QString TemplateSaveDialog::shareLevel() const { return share_->checkedId() == 1 ? forkEdit : viewOnly; }

void TemplateSaveDialog::followSaving()
{
    // Follows the provider and not this dialog's own call, so any operation that puts it into
    // loading locks both buttons.
    const bool busy = container_.read(templateOperationsProvider).isLoading();
    cancel_->setEnabled(!busy);
    save_->setEnabled(!busy);
    save_->setText(busy ? QStringLiteral("Saving...") : QStringLiteral("Save Template"));
    save_->setIcon(busy ? QIcon() : icons::icon(icons::material::save, Qt::white));
    // While saving, the spinner stands at the left inside the button.
    save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; "
                                        "padding-left: %2px; } QPushButton:disabled { background: %3; }")
                             .arg(style::css(style::blue))
                             .arg(busy ? 30 : 14)
                             .arg(style::css(style::grey700)));
    // Comes after the text, icon and style, because they change the button's size hint. With a
    // button hint of 34 and a spinner hint of 14 the top is (34 - 14) / 2 = 10.
    saving_->move(8, (save_->sizeHint().height() - saving_->sizeHint().height()) / 2);
    saving_->setVisible(busy);
}

// A title of spaces only fails. The message is updated at each save attempt, not while typing, and
// a valid title hides it again.
bool TemplateSaveDialog::validate()
{
    const bool valid = !title_->text().trimmed().isEmpty();
    titleError_->setVisible(!valid);
    return valid;
}

void TemplateSaveDialog::showError(const QString& message)
{
    // A dialog closed during the save drops the message.
    if (isVisible())
        common::showSnackBar(this, message, common::SnackBarColor::red, 4s);
}

// Runs in a fixed order: title, signed-in user, store, result. Each early return leaves the dialog
// open with its inputs.
QCoro::Task<> TemplateSaveDialog::saveTemplate()
{
    if (!validate())
        co_return;
    const QString userId = container_.read(common::signedInUserIdProvider);
    if (userId.isEmpty()) {
        showError(QStringLiteral("로그인이 필요합니다"));
        co_return;
    }
    // Texts and settings are all read before the wait, so later edits do not reach this save. A
    // title typed with spaces around it is sent without them, and a description of spaces only is
    // sent as none.
    const QString name = title_->text().trimmed();
    const QString described = description_.value_or(QString()).trimmed();
    const std::optional<QString> description =
        described.isEmpty() ? std::nullopt : std::optional<QString>(described);
    // The dialog can be destroyed while the coroutine is suspended, so after the wait this pointer
    // is tested before any member is touched.
    QPointer<TemplateSaveDialog> self(this);
    auto& operations = container_.notifier(templateOperationsProvider);
    const std::optional<AutomationTemplateModel> stored =
        co_await operations.saveTemplate(userId, description, isPublic(), name, nodes_, shareLevel());
    if (!self)
        co_return;
    if (!stored) {
        // An empty answer carries no reason, so the error is looked up in the provider's state,
        // with a general message when there is none.
        const OperationState state = container_.read(templateOperationsProvider);
        showError(state.error() ? errorText(*state.error()) : QStringLiteral("템플릿 저장에 실패했습니다"));
        co_return;
    }
    // Closed in the meantime: the template is stored, but result_ stays empty and no message
    // appears.
    if (!isVisible())
        co_return;
    // Set before accept(), so that code reacting to the dialog's finish already finds the result.
    result_ = stored;
    // The message goes on the parent because accept() hides this dialog; the dialog itself is used
    // only when there is no parent.
    QWidget* context = parentWidget();
    accept();
    common::showSnackBar(context ? context : this,
                         QStringLiteral("Template \"%1\" saved successfully!").arg(stored->name),
                         common::SnackBarColor::green, 4s);
}

// The dialog keeps a reference to the container, which must therefore live until the wait is over.
QCoro::Task<std::optional<AutomationTemplateModel>> showTemplateSaveDialog(state::ProviderContainer& container,
                                                                           QWidget* parent, QList<ScriptNodePtr> nodes)
{
    auto* dialog = new TemplateSaveDialog(container, parent, std::move(nodes));
    co_return co_await awaitDialogResult(dialog);
}

} // namespace vantorel::automation
