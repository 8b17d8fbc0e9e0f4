/*
 * Edits the message lock in local state and stores it on Save. Two flags drive the view: enabled_,
 * the position of the switch, and verified_, which opens the fields for a new code. The first
 * loaded profile sets both; then switchChanged, verifyExistingPassword and saveMessageLockPassword
 * change them and call showState to redraw. After a successful save verified_ is cleared, so an
 * active lock asks for its code again before the next change.
 */
#include "features/settings/views/message_lock_section.h"

#include "common/widgets/snack_bar.h"
#include "common/widgets/toggle_switch.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace {

QLineEdit* codeField(const QString& label, const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    // "•" as the mask whatever the style would pick.
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    return field;
}

// Accepts ASCII digits only, where QChar::isDigit would also take those of other scripts. Empty
// text gives true, so the caller has to test for it separately.
bool digitsOnly(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

MessageLockSection::MessageLockSection(state::ProviderContainer& container, QString userId, QWidget* parent)
    : QWidget(parent), container_(container), userId_(std::move(userId))
{
    setObjectName(QStringLiteral("messageLockSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("메시지 보안"), this), 1);
    switch_ = new common::ToggleSwitch(this);
    switch_->setObjectName(QStringLiteral("messageLockSwitch"));
    row->addWidget(switch_);
    column->addLayout(row);

    verifyPart_ = new QWidget(this);
    auto* verify = new QVBoxLayout(verifyPart_);
    verify->setContentsMargins(0, 0, 0, 0);
    current_ = codeField(QStringLiteral("현재 비밀번호"), QStringLiteral("currentPassword"), verifyPart_);
    verify->addWidget(current_);
    auto* check = new QPushButton(QStringLiteral("비밀번호 확인"), verifyPart_);
    check->setObjectName(QStringLiteral("verifyPassword"));
    verify->addWidget(check, 0, Qt::AlignLeft);
    column->addWidget(verifyPart_);

    newPart_ = new QWidget(this);
    auto* entries = new QVBoxLayout(newPart_);
    entries->setContentsMargins(0, 0, 0, 0);
    new_ = codeField(QStringLiteral("새 비밀번호"), QStringLiteral("newPassword"), newPart_);
    confirm_ = codeField(QStringLiteral("새 비밀번호 확인"), QStringLiteral("confirmPassword"), newPart_);
    entries->addWidget(new_);
    entries->addWidget(confirm_);
    entries->addSpacing(8);
    save_ = new QPushButton(QStringLiteral("Save"), newPart_);
    save_->setObjectName(QStringLiteral("saveMessageLock"));
    entries->addWidget(save_, 0, Qt::AlignLeft);
    column->addWidget(newPart_);

    connect(switch_, &common::ToggleSwitch::clicked, this, [this](bool on) { switchChanged(on); });
    connect(check, &QPushButton::clicked, this, [this] { verifyExistingPassword(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        async::runDetached([self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->saveMessageLockPassword();
        }, "message lock save");
    });

    // The watch covers a profile that arrives later, the direct call one already loaded. Until
    // either finds a profile, the last showState draws the defaults: lock off, fields for a new
    // code visible.
    container_.watch(users::usersProvider(userId_), this, [this](const auto&) { initializeMessageLockState(); });
    initializeMessageLockState();
    showState();
}

void MessageLockSection::initializeMessageLockState()
{
    // Only the first loaded profile counts; a later change must not undo a flipped switch or a
    // finished verification.
    if (initialized_)
        return;
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    const users::UserProfileModel* profile = value.valueOrNull();
    if (!profile)
        return;
    initialized_ = true;
    enabled_ = profile->hasMessageLock;
    // Without a lock there is no code to ask for, so the section starts out verified.
    verified_ = !enabled_;
    showState();
}

void MessageLockSection::showState()
{
    switch_->setChecked(enabled_);
    // The two conditions are exact opposites, so one part shows at a time. On and unverified gives
    // the check of the current code; on and verified, or off, gives the new fields. The latter
    // part also holds Save, which is needed to store "off" as well.
    verifyPart_->setVisible(enabled_ && !verified_);
    newPart_->setVisible(verified_ || !enabled_);
    save_->setEnabled(!saving_);
}

void MessageLockSection::switchChanged(bool on)
{
    // The flip is refused while the lock still waits for its code. enabled_ is untouched, so
    // showState puts the switch back.
    if (enabled_ && !verified_) {
        common::showSnackBar(this, QStringLiteral("비밀번호를 먼저 확인해주세요."));
        showState();
        return;
    }
    toggleMessageLock(on);
}

void MessageLockSection::toggleMessageLock(bool on)
{
    // Switching off drops a half-typed new code. Switching on sets verified_, because otherwise
    // showState would ask for a current code where the user has to choose a new one.
    enabled_ = on;
    if (!on) {
        new_->clear();
        confirm_->clear();
        verified_ = false;
    } else {
        verified_ = true;
    }
    showState();
}

void MessageLockSection::verifyExistingPassword()
{
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    const users::UserProfileModel* profile = value.valueOrNull();
    if (!profile)
        return;
    // The code is compared as stored text, so "0123" is only matched by "0123".
    const QString entry = current_->text().trimmed();
    // A profile without a stored code and an empty entry both count as a wrong code. The entry is
    // trimmed first, so " 0123 " matches "0123".
    if (profile->messageLockNumber && !entry.isEmpty() && entry == profile->messageLockNumber->reveal()) {
        verified_ = true;
        current_->clear();
        showState();
        common::showSnackBar(this, QStringLiteral("비밀번호가 확인되었습니다. 이제 설정을 변경할 수 있습니다."));
    } else {
        common::showSnackBar(this, QStringLiteral("잘못된 비밀번호입니다."));
    }
}

QCoro::Task<> MessageLockSection::saveMessageLockPassword()
{
    if (saving_)
        co_return;
    // Stays empty when the lock is switched off: the notifier then gets `false` without a code,
    // and the entry fields are not checked.
    std::optional<Secret> code;
    if (enabled_) {
        const QString entry = new_->text().trimmed();
        // The order of the checks decides the message: two empty fields are equal and fall through
        // to the emptiness test, which must precede digitsOnly because that accepts empty text.
        // "12a" typed twice is stopped by the digit test.
        if (entry != confirm_->text().trimmed()) {
            common::showSnackBar(this, QStringLiteral("새 비밀번호가 일치하지 않습니다."));
            co_return;
        }
        if (entry.isEmpty()) {
            common::showSnackBar(this, QStringLiteral("비밀번호를 입력해주세요."));
            co_return;
        }
        if (!digitsOnly(entry)) {
            common::showSnackBar(this, QStringLiteral("비밀번호는 숫자만 입력해주세요."));
            co_return;
        }
        code = Secret(entry);
    }
    // Without a loaded profile nothing would be written: say nothing either.
    if (!container_.read(users::usersProvider(userId_)).valueOrNull())
        co_return;

    QPointer<MessageLockSection> self(this);
    const bool enabled = enabled_;
    // Set before showState, which disables Save from it; the test at the top also stops direct
    // calls during a save.
    saving_ = true;
    showState();
    std::exception_ptr failure;
    try {
        co_await container_.notifier(users::usersProvider(userId_)).updateMessageLock(enabled, code);
    } catch (...) {
        failure = std::current_exception();
    }
    // The section may have been deleted during the await, so no member is touched before this
    // test.
    if (!self)
        co_return;
    saving_ = false;
    // After a failure verified_ and the typed codes are kept, so the user can press Save again at
    // once.
    if (failure) {
        showState();
        common::showSnackBar(this, QStringLiteral("메시지 잠금 설정 저장에 실패했습니다: ") + errorText(failure),
                             common::SnackBarColor::red);
        co_return;
    }
    // With the lock on, this leads back to the check of the current code. The fields are emptied
    // so that no code stays in them after the save.
    verified_ = false;
    current_->clear();
    new_->clear();
    confirm_->clear();
    showState();
    common::showSnackBar(this, QStringLiteral("메시지 잠금 설정이 업데이트되었습니다."));
}

} // namespace vantorel::settings
