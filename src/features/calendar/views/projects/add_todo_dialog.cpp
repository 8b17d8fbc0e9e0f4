#include "features/calendar/views/projects/add_todo_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/network_image.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/views/appointment_flows.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/calendar/views/widgets/new_appointment_dialog.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_providers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

const QString addFailed = QStringLiteral("할 일 추가에 실패했습니다.");
const QString appointmentFailed = QStringLiteral("일정 저장에 실패했습니다.");
const QColor assigneeRowColor = common::themecolors::blue;

// A circle of radius 12 with the user's initial, for the assignee menu.
QIcon initialIcon(const QString& userName, qreal ratio)
{
    // At a ratio of 2 the pixmap has 48 x 48 device pixels, yet the drawing below works in a 24 x
    // 24 square, because the ratio is set before the painter begins.
    QPixmap pixmap(QSize(24, 24) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A fresh pixmap has undefined contents; without the fill the corners around the circle could
    // show noise.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::avatarGrey);
    painter.drawEllipse(QRectF(0, 0, 24, 24));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, common::avatarInitial(userName, QString()));
    return QIcon(pixmap);
}

} // namespace

AddTodoDialog::AddTodoDialog(state::ProviderContainer& container, ProjectModel project, QWidget* parent)
    : common::AppDialog(parent, QStringLiteral("New To-do")), container_(container), project_(std::move(project))
{
    setObjectName(QStringLiteral("addTodoDialog"));
    setCardMinimumSize({360, 0});
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new QLineEdit(body);
    field_->setObjectName(QStringLiteral("todoField"));
    field_->setPlaceholderText(QStringLiteral("할 일을 입력하세요"));
    column->addWidget(field_);
    error_ = new QLabel(QStringLiteral("할 일을 입력해주세요"), body);
    error_->setObjectName(QStringLiteral("todoFieldError"));
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(common::themecolors::red700.name()));
    error_->hide();
    column->addWidget(error_);
    connect(field_, &QLineEdit::textChanged, error_, &QWidget::hide);
    // Without collaborators the section is not built, so its checkbox, stack and menu do not exist
    // and selectedAssignee_ stays empty. Code that uses those widgets must be reached only through
    // the section's own checkbox.
    if (!project_.collaborators.isEmpty()) {
        column->addSpacing(16);
        column->addWidget(assigneeSection());
    }
    column->addSpacing(5);
    addToCalendar_ = new QCheckBox(QStringLiteral("일정으로 등록하기"), body);
    addToCalendar_->setObjectName(QStringLiteral("addToCalendar"));
    addToCalendar_->setStyleSheet(style::checkBoxCss());
    column->addWidget(addToCalendar_);
    setBody(body);

    addButton(QStringLiteral("취소"), QStringLiteral("addTodoCancel"), Reject);
    add_ = addButton(QStringLiteral("추가"), QStringLiteral("addTodoConfirm"), Default);
    connect(add_, &QPushButton::clicked, this, &AddTodoDialog::submit);
    field_->setFocus();
}

QString AddTodoDialog::text() const
{
    return field_->text();
}

QWidget* AddTodoDialog::assigneeSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    assign_ = new QCheckBox(QStringLiteral("담당자 지정하기"), section);
    assign_->setObjectName(QStringLiteral("assignTodo"));
    assign_->setStyleSheet(style::checkBoxCss());
    column->addWidget(assign_);

    assignees_ = new QStackedWidget(section);
    // Page 0 is the loading indicator and page 1 the menu; showAssignees switches by number, so
    // the order of the two addWidget calls matters.
    assignees_->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, assignees_));
    assigneeMenu_ = new QComboBox(assignees_);
    assigneeMenu_->setObjectName(QStringLiteral("assigneeMenu"));
    assigneeMenu_->setPlaceholderText(QStringLiteral("담당자 선택"));
    assigneeMenu_->setIconSize({24, 24});
    assigneeMenu_->setStyleSheet(QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 4px; padding: 4px 12px; }")
                                     .arg(common::themecolors::grey.name()));
    // activated reports choices made by the user, not setCurrentIndex calls, so code that clears
    // the menu must reset selectedAssignee_ itself.
    connect(assigneeMenu_, &QComboBox::activated, this, [this](int index) {
        selectedAssignee_ = assigneeMenu_->itemData(index).toString();
    });
    assignees_->addWidget(assigneeMenu_);
    assignees_->hide();
    column->addWidget(assignees_);

    // The creator first, then every collaborator but the creator, in order.
    assigneeIds_.append(project_.creatorId);
    // With creator A and collaborators B, A, B, C the ids become A, B, C.
    for (const QString& id : project_.collaborators)
        if (id != project_.creatorId && !assigneeIds_.contains(id))
            assigneeIds_.append(id);
    connect(assign_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            showAssignees();
        } else {
            // Unticking drops the choice, so submit cannot send an assignee that is no longer on
            // view.
            selectedAssignee_.reset();
            assigneeMenu_->setCurrentIndex(-1);
        }
        assignees_->setVisible(on);
    });
    return section;
}

// Sets up the profile watches on the first tick only; ticking again just shows the stack as it
// stands.
void AddTodoDialog::showAssignees()
{
    if (assigneesRead_)
        return;
    assigneesRead_ = true;
    // All profiles are read at once; the menu waits for the last of them.
    const auto fill = [this](const auto&) {
        // Each call reads all profiles afresh and ignores its argument, which lets one lambda
        // serve as the watcher and as the plain call at the end. A profile without a value ends
        // the call with the indicator still up; the next notification tries again.
        QList<users::UserProfileModel> profiles;
        for (const QString& id : assigneeIds_) {
            const state::AsyncValue<users::UserProfileModel> value = container_.read(users::userProfileProvider(id));
            if (value.hasError() || !value.valueOrNull())
                return;
            profiles.append(*value.valueOrNull());
        }
        // Once filled, the menu is left alone: later profile changes do not add entries twice,
        // lose the user's choice or shift the indexes that the picture callbacks hold.
        if (assigneeMenu_->count() > 0)
            return;
        const QString me = container_.read(common::signedInUserIdProvider);
        for (const users::UserProfileModel& profile : profiles) {
            assigneeMenu_->addItem(initialIcon(profile.userName, devicePixelRatioF()),
                                   profile.userName + (profile.id == me ? QStringLiteral(" (나)") : QString()),
                                   profile.id);
            // The picture, once it has loaded, in place of the initial.
            if (const std::optional<QString> picture = common::avatarPicture(profile.avatarUrl))
                common::fetchNetworkImage(assigneeMenu_, *picture, 24,
                                          [menu = assigneeMenu_, index = assigneeMenu_->count() - 1](const QPixmap& p) {
                                              menu->setItemIcon(index, QIcon(p));
                                          });
        }
        // Nothing is preselected, so the placeholder shows until the user picks someone.
        assigneeMenu_->setCurrentIndex(-1);
        assignees_->setCurrentIndex(1);
    };
    for (const QString& id : assigneeIds_)
        container_.watch(users::userProfileProvider(id), this, fill);
    // The values returned by watch are not used, so this call fills the menu when all profiles are
    // already there.
    fill(0);
}

void AddTodoDialog::submit()
{
    if (adding_)
        return;
    const QString typed = field_->text();
    // Only the test trims: a text of three spaces shows the error, while " milk " is passed on
    // with its spaces.
    if (typed.trimmed().isEmpty()) {
        error_->show();
        fitToContent(); // grown by the message, it stays centred on the window
        return;
    }
    if (addToCalendar_->isChecked()) {
        // The dialog goes first; cancelling the appointment stores nothing.
        QWidget* context = parentWidget();
        // What the next step needs is copied before accept, after which this dialog may be gone.
        // The local container refers to the container itself, not to the member.
        const QString projectId = project_.id;
        const std::optional<QString> assignee = selectedAssignee_;
        state::ProviderContainer& container = container_;
        accept();
        registerAsAppointment(context, container, projectId, typed, assignee);
        return;
    }
    adding_ = true;
    add_->setEnabled(false);
    async::runDetached(
        [self = QPointer<AddTodoDialog>(this), &container = container_, projectId = project_.id, typed,
         assignee = selectedAssignee_]() -> QCoro::Task<> {
            bool added = false;
            try {
                ProjectActions actions(container);
                // The empty third argument is the place of the appointment id, which
                // saveAppointmentAndTodo fills in.
                co_await actions.addTodo(projectId, typed, std::nullopt, assignee);
                added = true;
            } catch (const std::exception&) {
            }
            // The dialog may be gone by now; the add has run all the same, and there is nothing
            // left to update.
            if (!self)
                co_return;
            self->adding_ = false;
            self->add_->setEnabled(true);
            if (added) {
                self->accept();
                co_return;
            }
            // Open, with the text as typed, for another try.
            common::showSnackBar(self, addFailed, common::SnackBarColor::red);
        },
        "todo add");
}

namespace {

// The name of the appointment's row: "나", else the assignee's user name, else "담당자".
QCoro::Task<QString> rowName(state::ProviderContainer& container, QString rowId, QString userId)
{
    if (rowId == userId)
        co_return QStringLiteral("나");
    // The fallback stands unless a profile with a non-empty user name is found. A missing row or a
    // failed read costs only the name; the appointment dialog still opens.
    QString name = QStringLiteral("담당자");
    const auto repository = container.read(users::userRepo);
    try {
        const std::optional<QJsonObject> row = co_await repository->findProfile(rowId);
        if (row) {
            const users::UserProfileModel profile = users::UserProfileModel::fromJson(*row);
            if (!profile.userName.isEmpty())
                name = profile.userName;
        }
    } catch (const std::exception& e) {
        vlog::warn("[AddTodo] Assignee profile: ", e.what());
    }
    co_return name;
}

} // namespace

void AddTodoDialog::registerAsAppointment(QWidget* context, state::ProviderContainer& container, QString projectId,
                                          QString text, std::optional<QString> assigneeId)
{
    const QString userId = container.read(common::signedInUserIdProvider);
    if (userId.isEmpty() || !context)
        return;
    const QPointer<QWidget> where(context);
    // The callback runs after this function has returned, so it holds copies of the texts and a
    // guarded pointer to the widget. Only the container is held by reference and must outlive it.
    const NewAppointmentDialog::SaveCallback save = [where, &container, projectId, text,
                                                     assigneeId](const CalendarEntry& entry, std::chrono::seconds) {
        async::runDetached(
            [where, &container, projectId, text, assigneeId, entry]() {
                // This lambda is not a coroutine itself: it passes its captures as arguments, and
                // saveAppointmentAndTodo keeps them in its own frame while it waits.
                return saveAppointmentAndTodo(where, container, projectId, text, assigneeId, entry);
            },
            "todo appointment");
    };
    // Takes what the provider holds at this moment; without a value the appointment dialog opens
    // with no coworkers.
    const state::AsyncValue<QList<users::UserProfileModel>> followed =
        container.read(users::followUserStreamProvider(userId));
    const QList<users::UserProfileModel> coworkers =
        followed.valueOrNull() ? *followed.valueOrNull() : QList<users::UserProfileModel>();
    // The row is the assignee's, or else the signed-in user's.
    const QString rowId = assigneeId.value_or(userId);
    // The row's name may have to be fetched before the dialog can be built, hence the task. With
    // no assignee rowId equals userId, and rowName answers "나" without a read.
    async::runDetached(
        [where, &container, rowId, userId, save, coworkers, text]() -> QCoro::Task<> {
            const QString name = co_await rowName(container, rowId, userId);
            // The parent widget may have been destroyed during the profile read; then no dialog is
            // made.
            if (!where)
                co_return;
            const CalendarRow row{name, rowId, assigneeRowColor, QPixmap()};
            auto* dialog = new NewAppointmentDialog(where, QDateTime::currentDateTime(), colorPalette(), row, save,
                                                    coworkers, text);
            dialog->open();
        },
        "todo appointment dialog");
}

QCoro::Task<> AddTodoDialog::saveAppointmentAndTodo(QPointer<QWidget> context, state::ProviderContainer& container,
                                                    QString projectId, QString text,
                                                    std::optional<QString> assigneeId, CalendarEntry entry)
{
    // The user is read again, since this runs only once the appointment is saved and the sign-in
    // may have changed by then.
    const QString userId = container.read(common::signedInUserIdProvider);
    if (userId.isEmpty())
        co_return;
    // No id (the entry has none), no Google event, no lead time: this path arms no reminder.
    const AppointmentModel appointment = appointmentFrom(entry, userId);
    QString appointmentId;
    try {
        const auto repository = container.read(appointmentRepo);
        appointmentId = co_await repository->insertAppointment(appointment);
    } catch (const std::exception& e) {
        vlog::error("Error saving appointment: ", e.what());
        if (context)
            common::showSnackBar(context, appointmentFailed, common::SnackBarColor::red);
        co_return;
    }
    try {
        ProjectActions actions(container);
        co_await actions.addTodo(projectId, text, appointmentId, assigneeId);
    } catch (const std::exception&) {
        if (context)
            common::showSnackBar(context, addFailed, common::SnackBarColor::red);
    }
}

void showAddTodoDialog(QWidget* context, state::ProviderContainer& container, const ProjectModel& project)
{
    // context becomes the dialog's parent, which submit later reads back as the place for the
    // appointment dialog and its messages.
    auto* dialog = new AddTodoDialog(container, project, context);
    dialog->open();
}

} // namespace vantorel::calendar
