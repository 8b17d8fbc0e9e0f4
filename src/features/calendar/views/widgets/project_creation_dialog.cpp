/*
 * Collects a project name and a set of collaborators in two steps and hands both to a callback.
 * currentStep_ decides which page, title and button labels show, and what the shared next button
 * does. The followed users arrive through a provider watch; each update, search edit or toggle
 * rebuilds the visible rows from the stored user state, the query and the selected ids. The
 * selection lives in the dialog, not in the rows, so it outlasts filtering and moving between
 * steps.
 */
#include "features/calendar/views/widgets/project_creation_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/user_avatar.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/views/projects/profile_avatar.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/users/view_models/user_providers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

constexpr int dialogWidth = 400;
constexpr int padding = 20;

// One followed user: avatar, name over e-mail, and the checkbox; a click
// anywhere on it toggles the choice.
class CollaboratorRow : public QWidget {
public:
    // The row never stores the choice itself: it calls the toggle callback, and the dialog
    // replaces the rows with new ones that carry the current state.
    CollaboratorRow(const users::UserProfileModel& user, bool chosen, std::function<void()> toggle, QWidget* parent)
        : QWidget(parent), toggle_(std::move(toggle))
    {
        setObjectName(QStringLiteral("collaborator:") + user.id);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(12);
        const std::optional<QString> picture = common::avatarPicture(user.avatarUrl, user.hasAvatar);
        // The initial is passed only when there is no picture to show.
        row->addWidget(common::roundAvatar(40, picture ? QString() : common::avatarInitial(user.userName, QString()), picture,
                                           {.fill = style::avatarGrey, .foreground = Qt::black, .textPixelSize = 16, .bold = false}, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(user.userName, this);
        name->setStyleSheet(QStringLiteral("font-size: 15px; color: black;"));
        texts->addWidget(name);
        auto* email = new QLabel(user.email, this);
        email->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(common::themecolors::grey700.name()));
        texts->addWidget(email);
        row->addLayout(texts, 1);
        box_ = new QCheckBox(this);
        box_->setObjectName(QStringLiteral("collaboratorCheck"));
        box_->setChecked(chosen);
        box_->setStyleSheet(style::checkBoxCss());
        // The clicked signal comes from the user's action and not from setChecked, so setting the
        // opening state can't toggle the choice.
        connect(box_, &QCheckBox::clicked, this, [this] { toggle_(); });
        row->addWidget(box_);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The button must be released inside the row, so dragging off it cancels the click. A
        // click on the checkbox is handled by the box and does not toggle a second time here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            toggle_();
    }
    // Accepting the press makes the row receive the matching release; QWidget's default would
    // ignore it and let it pass to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::function<void()> toggle_;
    QCheckBox* box_;
};

// Returns the same button, so the styling can wrap the call that creates it.
QPushButton* filled(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 6px 16px; }")
                              .arg(style::followBlue.name()));
    return button;
}

} // namespace

ProjectCreationDialog::ProjectCreationDialog(state::ProviderContainer& container, CreateCallback onCreateProject,
                                             QWidget* parent)
    : common::AppDialog(parent), onCreateProject_(std::move(onCreateProject))
{
    setObjectName(QStringLiteral("ProjectCreationDialog"));
    setPadding(padding);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(body);
    title_->setObjectName(QStringLiteral("projectDialogTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    header->addWidget(title_, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("projectDialogClose"));
    close->setAutoRaise(true);
    close->setIcon(common::icons::icon(common::icons::material::close, common::themecolors::grey800));
    close->setIconSize({20, 20});
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    steps_ = new QStackedWidget(body);
    // The order of these two calls fixes the page numbers: currentStep_ is used directly as the
    // stack index, 0 for the name and 1 for the collaborators.
    steps_->addWidget(firstStep());
    steps_->addWidget(secondStep());
    column->addWidget(steps_, 1);
    setBody(body);

    addButton(QStringLiteral("취소"), QStringLiteral("projectDialogCancel"), Reject);
    back_ = addButton(QStringLiteral("이전"), QStringLiteral("projectDialogBack"));
    connect(back_, &QPushButton::clicked, this, &ProjectCreationDialog::goBack);
    // Created without a label, because showStep() sets one for each step.
    next_ = filled(addButton(QString(), QStringLiteral("projectDialogNext")));
    // One button serves both steps, so the step is looked up at the click rather than when
    // connecting.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (currentStep_ == 0)
            goToNextStep();
        else
            createProject();
    });
    // Enter belongs to the name field (its own "다음"), never to a button.
    for (QPushButton* button : card()->findChildren<QPushButton*>()) {
        // A QPushButton inside a QDialog is auto-default from the start. The loop therefore has to
        // run after the buttons have been added.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    const QString userId = container.read(common::signedInUserIdProvider);
    if (userId.isEmpty()) {
        // Nothing to choose from: only the dimmed window shows.
        card()->hide();
    } else {
        // The value returned by watch fills the list now, and the callback handles later changes.
        // Both use the widgets made in secondStep(), so the pages must exist before this point.
        showUsers(container.watch(users::followUserStreamProvider(userId), this,
                                  [this](const state::AsyncValue<QList<users::UserProfileModel>>& v) { showUsers(v); }));
    }
    // Needs both pages and the back and next buttons, as it sets all of them for step 0.
    showStep();
    // The zero timer sets the focus once control returns to the event loop, after construction.
    // With the field as context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, projectNameField_, [field = projectNameField_] { field->setFocus(); });
}

QWidget* ProjectCreationDialog::firstStep()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    projectNameField_ = new QLineEdit(page);
    projectNameField_->setObjectName(QStringLiteral("projectNameField"));
    projectNameField_->setPlaceholderText(QStringLiteral("프로젝트 이름"));
    projectNameField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 10px; }"
                                                    "QLineEdit:focus { border: 2px solid %2; }")
                                         .arg(common::themecolors::grey600.name(), style::blue.name()));
    // Enter takes the same path as the next button, including the check for a blank name.
    connect(projectNameField_, &QLineEdit::returnPressed, this, &ProjectCreationDialog::goToNextStep);
    column->addWidget(projectNameField_);
    column->addStretch();
    return page;
}

QWidget* ProjectCreationDialog::secondStep()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    collaboratorSearchField_ = new QLineEdit(page);
    collaboratorSearchField_->setObjectName(QStringLiteral("collaboratorSearchField"));
    collaboratorSearchField_->setPlaceholderText(QStringLiteral("사용자 검색"));
    collaboratorSearchField_->setClearButtonEnabled(true);
    collaboratorSearchField_->addAction(common::icons::icon(common::icons::material::search, common::themecolors::grey700),
                                        QLineEdit::LeadingPosition);
    // Each edit filters again from the stored users; nothing is fetched for a search.
    connect(collaboratorSearchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        collaboratorSearchQuery_ = text;
        refreshUsers();
    });
    column->addWidget(collaboratorSearchField_);
    column->addSpacing(16);

    // refreshUsers() picks these pages by number: 0 is the message, 1 the loading bar and 2 the
    // list. The addWidget calls below must keep that order.
    userArea_ = new QStackedWidget(page);
    usersMessage_ = new QLabel(userArea_);
    usersMessage_->setObjectName(QStringLiteral("collaboratorMessage"));
    usersMessage_->setAlignment(Qt::AlignCenter);
    usersMessage_->setWordWrap(true);
    userArea_->addWidget(usersMessage_);
    auto* loading = new QProgressBar(userArea_);
    // Equal minimum and maximum make the bar a busy indicator without a percentage.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedHeight(4);
    auto* loadingPage = new QWidget(userArea_);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(loading, 0, Qt::AlignCenter);
    userArea_->addWidget(loadingPage);
    auto* scroll = new QScrollArea(userArea_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("collaboratorList"));
    userRows_ = new QVBoxLayout(list);
    userRows_->setContentsMargins(0, 0, 0, 0);
    userRows_->setSpacing(0);
    // The stretch pushes the rows to the top and must stay the last item, because refreshUsers()
    // clears and inserts in front of it.
    userRows_->addStretch();
    scroll->setWidget(list);
    userArea_->addWidget(scroll);
    column->addWidget(userArea_, 1);

    count_ = new QLabel(page);
    count_->setObjectName(QStringLiteral("collaboratorCount"));
    count_->setAlignment(Qt::AlignCenter);
    count_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(common::themecolors::grey700.name()));
    column->addWidget(count_);
    return page;
}

// Brings everything that depends on currentStep_ in line with it. Whoever changes the step has to
// call this afterwards.
void ProjectCreationDialog::showStep()
{
    steps_->setCurrentIndex(currentStep_);
    title_->setText(currentStep_ == 0 ? QStringLiteral("새 프로젝트 생성") : QStringLiteral("협업자 선택"));
    back_->setVisible(currentStep_ == 1);
    next_->setText(currentStep_ == 0 ? QStringLiteral("다음") : QStringLiteral("생성"));
    refreshCount();
    // Equal minimum and maximum pin the card to one size. Both limits are set anew for the step,
    // since the height comes from dialogHeight() and the old limits would hold the card at the
    // previous step's size.
    setCardMinimumSize({dialogWidth, dialogHeight(currentStep_)});
    setCardMaximumSize({dialogWidth, dialogHeight(currentStep_)});
    resizeCard({dialogWidth, dialogHeight(currentStep_)});
    if (currentStep_ == 0)
        projectNameField_->setFocus();
    else
        collaboratorSearchField_->setFocus();
}

void ProjectCreationDialog::goToNextStep()
{
    // A name of spaces alone counts as empty and keeps the dialog on the first step.
    if (projectNameField_->text().trimmed().isEmpty())
        return;
    currentStep_ = 1;
    showStep();
}

// Nothing is cleared on the way back: the name, the search text and the chosen collaborators are
// still there on return.
void ProjectCreationDialog::goBack()
{
    currentStep_ = 0;
    showStep();
}

void ProjectCreationDialog::createProject()
{
    // Surrounding spaces are dropped, so "  Plan " is handed on as "Plan".
    const QString name = projectNameField_->text().trimmed();
    if (name.isEmpty())
        return;
    // The callback stores and reports; the dialog does not wait for it.
    if (onCreateProject_)
        onCreateProject_(name, selectedCollaborators_);
    // The dialog closes as accepted even when no callback was given.
    accept();
}

void ProjectCreationDialog::toggleCollaborator(const QString& userId)
{
    // removeOne() reports whether the id was present, so one call both tests and removes. The list
    // keeps the order of choosing: toggling a in a, b leaves b, and toggling it again gives b, a.
    if (!selectedCollaborators_.removeOne(userId))
        selectedCollaborators_.append(userId);
    // The rebuild is what brings the checkbox in line after a click on the row's text, which does
    // not touch the box itself.
    refreshUsers();
    refreshCount();
}

void ProjectCreationDialog::refreshCount()
{
    // Counts the whole selection, including chosen users that the current search hides.
    count_->setText(selectedCollaborators_.isEmpty()
                        ? QStringLiteral("개인 또는 협업 프로젝트를 생성할 수 있습니다")
                        : QStringLiteral("선택된 협업자: %1명").arg(selectedCollaborators_.size()));
}

void ProjectCreationDialog::showUsers(const state::AsyncValue<QList<users::UserProfileModel>>& users)
{
    // The state is kept whole, so later searches and toggles can rebuild the rows without waiting
    // for a new value.
    users_ = users;
    refreshUsers();
}

void ProjectCreationDialog::refreshUsers()
{
    // A list takes precedence whenever the state offers one. Without it an error shows its
    // message, and a state with neither counts as loading.
    const QList<users::UserProfileModel>* list = users_.valueOrNull();
    if (!list) {
        if (const Error* error = users_.error()) {
            usersMessage_->setText(QStringLiteral("Error: ") + error->message());
            userArea_->setCurrentIndex(0);
        } else {
            userArea_->setCurrentIndex(1);
        }
        return;
    }
    // The rows before the stretch go; the new ones take their place.
    while (userRows_->count() > 1) {
        // takeAt() hands over the layout item but does not delete the widget in it, so the two are
        // released separately.
        QLayoutItem* item = userRows_->takeAt(0);
        // Deletion is deferred because this can run inside the row's own mouse or checkbox
        // handler, by way of toggleCollaborator(). Deleting at once would destroy the object whose
        // handler is still running.
        if (QWidget* row = item->widget())
            row->deleteLater();
        delete item;
    }
    // Counts the rows shown, not positions in the list: if the second of three users is filtered
    // out, the third is inserted at 1, still ahead of the stretch.
    int at = 0;
    for (const users::UserProfileModel& user : *list) {
        if (!matches(user, collaboratorSearchQuery_))
            continue;
        // The callback copies the id, because the user it comes from belongs to users_ and can be
        // replaced by the next update while the row still exists.
        auto* row = new CollaboratorRow(user, selectedCollaborators_.contains(user.id),
                                        [this, id = user.id] { toggleCollaborator(id); }, userRows_->parentWidget());
        userRows_->insertWidget(at++, row);
    }
    // A search without matches, like an empty list, also ends here and shows the list page with no
    // rows.
    userArea_->setCurrentIndex(2);
}

} // namespace vantorel::calendar
