/*
 * Builds the form for saving a script and turns its state into a ScriptSaveResult. The constructor
 * fills the controls from a ScriptSaveStart. The description editor then writes into description_
 * through its callback, while title, sharing and the update choice are read from the controls when
 * save() runs. save() sets result_ just before it accepts, so a cancelled dialog leaves it empty.
 * showScriptSaveDialog creates the dialog and hands it to awaitDialogResult.
 */
#include "features/automation/views/cell_editor/script_save_dialog.h"

#include "common/theme/app_icons.h"
#include "common/widgets/snack_bar.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/cell_editor/markdown_description_editor.h"
#include "features/automation/views/widgets/dialog_result.h"

#include <QButtonGroup>
#include <QCheckBox>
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

namespace {

// Makes one radio button with a hint under it, in a box of its own. Buttons in separate boxes are
// not siblings, so Qt's automatic exclusion does not link them; the group does, and its id is what
// save() reads.
QWidget* choice(QWidget* parent, QButtonGroup* group, int id, const QString& objectName, const QString& title,
                const QString& line, bool checked)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* radio = new QRadioButton(title, box);
    radio->setObjectName(objectName);
    radio->setChecked(checked);
    group->addButton(radio, id);
    column->addWidget(radio);
    auto* hint = new QLabel(line, box);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; margin-left: 22px;").arg(style::css(style::grey400)));
    column->addWidget(hint);
    return box;
}

// The QFrame rule also matches QLabel, which derives from QFrame, so the labels inside a section
// get the same background.
QFrame* section(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 8px; }").arg(style::css(style::grey800)));
    return frame;
}

} // namespace

// description_ starts as a copy, not a move, since start.description is needed again for the
// editor below.
ScriptSaveDialog::ScriptSaveDialog(QWidget* parent, ScriptSaveStart start)
    : common::AppDialog(parent, QStringLiteral("Save Script to Cloud")), title_(new QLineEdit), public_(new QCheckBox),
      access_(new QWidget), share_(new QButtonGroup(this)), description_(start.description)
{
    setObjectName(QStringLiteral("scriptSaveDialog"));
    setCardColor(style::grey900);
    titleLabel()->setStyleSheet(QStringLiteral("color: white;"));
    auto* content = new QWidget;
    content->setStyleSheet(QStringLiteral("QLabel, QCheckBox, QRadioButton { color: white; }"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);

    column->addWidget(new QLabel(QStringLiteral("Script Title *"), content));
    title_->setParent(content);
    title_->setObjectName(QStringLiteral("scriptTitle"));
    title_->setPlaceholderText(QStringLiteral("Enter a descriptive title for your script"));
    // Set before the text, so a longer initial title is cut to 100 characters too. The counter
    // below repeats this number and must change with it.
    title_->setMaxLength(100);
    const QString trimmed = start.initialTitle.trimmed();
    title_->setText(trimmed.isEmpty() ? QStringLiteral("Custom Script") : trimmed);
    column->addWidget(title_);
    auto* counter = new QLabel(content);
    counter->setAlignment(Qt::AlignRight);
    const auto count = [this, counter] { counter->setText(QStringLiteral("%1/100").arg(title_->text().size())); };
    connect(title_, &QLineEdit::textChanged, counter, count);
    // The text was set before the connection, so the first count is made by hand: Custom Script
    // shows 13/100.
    count();
    column->addWidget(counter);

    // Both flags are needed. Otherwise the choice is not offered, update_ stays null and save()
    // reports a new script.
    if (start.isLinked && start.isOwner) {
        QFrame* box = section(content);
        auto* inner = new QVBoxLayout(box);
        auto* head = new QLabel(QStringLiteral("This is your existing server script"), box);
        inner->addWidget(head);
        auto* row = new QHBoxLayout;
        update_ = new QButtonGroup(this);
        row->addWidget(choice(box, update_, 1, QStringLiteral("updateExisting"), QStringLiteral("Update existing script"),
                              QStringLiteral("Modify the original script"), false));
        // Preselected, so changing the existing script takes a deliberate choice.
        row->addWidget(choice(box, update_, 0, QStringLiteral("saveAsNew"), QStringLiteral("Save as new script"),
                              QStringLiteral("Create a copy with new name"), true));
        inner->addLayout(row);
        column->addWidget(box);
    }

    QFrame* sharing = section(content);
    auto* inner = new QVBoxLayout(sharing);
    auto* shareHead = new QHBoxLayout;
    auto* shareIcon = new QLabel(sharing);
    icons::setLabelIcon(shareIcon, style::glyphs::share, 18, style::blue200);
    shareHead->addWidget(shareIcon);
    shareHead->addWidget(new QLabel(QStringLiteral("Sharing Settings"), sharing), 1);
    inner->addLayout(shareHead);
    public_->setParent(sharing);
    public_->setObjectName(QStringLiteral("makePublic"));
    public_->setText(QStringLiteral("Make this script public"));
    public_->setChecked(start.isPublic);
    inner->addWidget(public_);
    auto* publicHint = new QLabel(QStringLiteral("Others can find and use this script"), sharing);
    publicHint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::grey400)));
    inner->addWidget(publicHint);
    // Needs its parent before updateAccessVisibility shows it, as a visible widget without one
    // would be a window of its own.
    access_->setParent(sharing);
    auto* accessColumn = new QVBoxLayout(access_);
    accessColumn->setContentsMargins(0, 0, 0, 0);
    accessColumn->addWidget(new QLabel(QStringLiteral("Access Level"), access_));
    auto* accessRow = new QHBoxLayout;
    // Any level other than view_only selects View & Edit. The ids 0 and 1 given below are mapped
    // back to the level names in save().
    const bool viewOnly = start.shareLevel == QStringLiteral("view_only");
    accessRow->addWidget(choice(access_, share_, 0, QStringLiteral("shareForkEdit"), QStringLiteral("View & Edit"),
                                QStringLiteral("Can view and copy code"), !viewOnly));
    accessRow->addWidget(choice(access_, share_, 1, QStringLiteral("shareViewOnly"), QStringLiteral("Use Only"),
                                QStringLiteral("Can use but not view code"), viewOnly));
    accessColumn->addLayout(accessRow);
    inner->addWidget(access_);
    column->addWidget(sharing);
    connect(public_, &QCheckBox::toggled, this, [this] { updateAccessVisibility(); });
    // The box got its state before the connection was made, so the first visibility is applied by
    // hand.
    updateAccessVisibility();

    column->addWidget(new QLabel(QStringLiteral("Description (Markdown Supported)"), content));
    // The callback does not run for the starting text. Without a description the editor shows its
    // example while description_ stays empty, so an untouched example is not saved; moving the
    // cursor in it is enough to report it.
    editor_ = new MarkdownDescriptionEditor([this](const QString& text) { description_ = text; }, start.description,
                                            content);
    column->addWidget(editor_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of content, and with it of the controls inside.
    scroll->setWidget(content);
    setBody(scroll);

    addButton(QStringLiteral("Cancel"), QStringLiteral("saveCancel"), Reject);
    QPushButton* saveButton = addButton(QStringLiteral("Save to Cloud"), QStringLiteral("saveToCloudConfirm"), Default);
    saveButton->setIcon(icons::icon(icons::material::save, Qt::white));
    saveButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                                  .arg(style::css(style::blue)));
    connect(saveButton, &QPushButton::clicked, this, &ScriptSaveDialog::save);
    const QSize window = windowSize();
    resizeCard(QSize(int(window.width() * 0.7), int(window.height() * 0.8)));
}

// Hides the level but keeps the choice, which save() still reads for a private script.
void ScriptSaveDialog::updateAccessVisibility() { access_->setVisible(public_->isChecked()); }

void ScriptSaveDialog::save()
{
    // Outer whitespace is dropped before the test, so a title made of spaces counts as missing,
    // and the stored name has none at its ends.
    const QString name = title_->text().trimmed();
    if (name.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("제목을 입력해주세요."));
        return;
    }
    ScriptSaveResult out;
    out.name = name;
    // A missing, an empty and a blank description all end as nullopt; other text is stored
    // trimmed.
    const QString description = description_.value_or(QString()).trimmed();
    out.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    out.isPublic = public_->isChecked();
    out.shareLevel = share_->checkedId() == 1 ? QStringLiteral("view_only") : QStringLiteral("fork_edit");
    out.isUpdate = update_ && update_->checkedId() == 1;
    // Set before accept(), so that result() is already filled when the dialog finishes.
    result_ = out;
    accept();
}

// start is taken by value and moved on, so the caller's own object need not outlive the wait.
QCoro::Task<std::optional<ScriptSaveResult>> showScriptSaveDialog(QWidget* parent, ScriptSaveStart start)
{
    auto* dialog = new ScriptSaveDialog(parent, std::move(start));
    co_return co_await awaitDialogResult(dialog);
}

} // namespace vantorel::automation
