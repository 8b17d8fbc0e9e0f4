/*
 * Collects a new space's basic data in a form and passes it as a SpaceInfo to a second dialog that
 * takes the files. The constructor builds the fields and wires the visibility box to the member
 * picker; onContinue validates the input, opens SpaceFileDialog and suspends until that dialog is
 * answered. The second step's result is copied into result_ while that dialog is being accepted,
 * and this dialog accepts itself only afterwards, so result() is filled by the time a caller sees
 * the acceptance.
 */
#include "features/command/views/widgets/space_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/widgets/snack_bar.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/views/widgets/member_picker.h"
#include "features/command/views/widgets/space_file_dialog.h"
#include "features/command/views/widgets/space_style.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace style = space_style;

const QStringList& spaceCategories()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QStringList categories{QStringLiteral("재무"), QStringLiteral("법률"), QStringLiteral("금융"), QStringLiteral("행정"),
                                        QStringLiteral("기타")};
    return categories;
}

SpaceDialog::SpaceDialog(state::ProviderContainer& container, QWidget* parent) : AppDialog(parent), container_(container)
{
    setObjectName(QStringLiteral("spaceDialog"));
    style::darkDialog(this);
    titleLabel()->hide();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    column->addWidget(style::label(QStringLiteral("공간 만들기"), Qt::white, 22, true));
    column->addSpacing(8);
    const auto fieldLabel = [&](const QString& text) { column->addWidget(style::label(text, style::whiteAt(0.7), 13, true)); };
    fieldLabel(QStringLiteral("제목"));
    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("spaceTitleField"));
    title_->setPlaceholderText(QStringLiteral("ex) 팀 공간..."));
    column->addWidget(title_);
    fieldLabel(QStringLiteral("설명 (optional)"));
    description_ = new QPlainTextEdit;
    description_->setObjectName(QStringLiteral("spaceDescriptionField"));
    description_->setPlaceholderText(QStringLiteral("ex) 디자인 협업 프로젝트 작업 등..."));
    description_->setTabChangesFocus(true);
    // The height limits follow the font: a line spacing of 16 gives 36 to 100 pixels, room for
    // about one to five lines before the text scrolls.
    const int line = description_->fontMetrics().lineSpacing();
    description_->setMinimumHeight(line + 20);
    description_->setMaximumHeight(line * 5 + 20);
    column->addWidget(description_);
    fieldLabel(QStringLiteral("카테고리"));
    category_ = new QComboBox;
    category_->setObjectName(QStringLiteral("spaceCategoryField"));
    category_->addItems(spaceCategories());
    // Selects by text, so the string must match an entry of spaceCategories(); without a match the
    // box would stay on its first entry.
    category_->setCurrentText(QStringLiteral("기타"));
    column->addWidget(category_);
    fieldLabel(QStringLiteral("가시성"));
    visibility_ = new QComboBox;
    visibility_->setObjectName(QStringLiteral("spaceVisibilityField"));
    // The label is for display; the item data holds the value that selectedVisibility() returns
    // and that goes into SpaceInfo.
    visibility_->addItem(icons::icon(icons::material::lock, Qt::white), QStringLiteral("비공개 (나만 볼 수 있음)"), QStringLiteral("private"));
    visibility_->addItem(icons::icon(icons::material::groups, Qt::white), QStringLiteral("멤버만 (초대받은 사용자만)"),
                         QStringLiteral("members_only"));
    visibility_->addItem(icons::icon(icons::material::publicIcon, Qt::white), QStringLiteral("공개 (누구나 볼 수 있음)"), QStringLiteral("public"));
    // Connected after the items are in, because adding the first item to an empty box changes its
    // current index, and the handler uses members_, which is created further down.
    connect(visibility_, &QComboBox::currentIndexChanged, this, &SpaceDialog::onVisibilityChanged);
    column->addWidget(visibility_);

    MemberPicker::Options options;
    // Keeps the signed-in user out of the candidates. The id is read on each call, and with nobody
    // signed in no one is excluded. The container is captured by reference and must outlive the
    // picker.
    options.excluded = [&window = container](const users::UserProfileModel& user) {
        const QString me = window.read(common::signedInUserIdProvider);
        return !me.isEmpty() && me == user.id;
    };
    members_ = new MemberPicker(container, std::move(options));
    column->addWidget(members_);
    column->addSpacing(8);
    column->addWidget(style::label(QStringLiteral("이 공간에 당신의 지식(Knowledge)를 업데이트하세요.\ndocx, pdf, xlsx, hwp등의 확장자를 지원합니다"),
                                   style::whiteAt(0.54), 12));
    column->addStretch();
    scroll->setWidget(body);
    setBody(scroll);

    QPushButton* cancel = addButton(QStringLiteral("취소"), QStringLiteral("spaceDialogCancel"), Reject);
    cancel->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; padding: 8px 12px;").arg(style::css(style::whiteAt(0.7))));
    QPushButton* next = addButton(QStringLiteral("계속"), QStringLiteral("spaceDialogContinue"), Default);
    next->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 8px 18px; }")
                            .arg(style::css(style::accent)));
    connect(next, &QPushButton::clicked, this, [this] { onContinue(); });
    // The first selection happened before the connection was made, so the handler is run once by
    // hand; the box starts on private and the picker starts hidden.
    onVisibilityChanged();

    const QSize window = windowSize();
    // A 1000 by 1000 window gives a card of 650 by 700, with 700 also as its greatest height.
    if (window.isValid()) {
        setCardMaximumSize(QSize(QWIDGETSIZE_MAX, int(window.height() * 0.7)));
        setCardMinimumSize(QSize(0, 200));
        resizeCard(QSize(int(window.width() * 0.65), int(window.height() * 0.7)));
    }
    title_->setFocus();
}

QString SpaceDialog::selectedVisibility() const { return visibility_->currentData().toString(); }

QString SpaceDialog::selectedCategory() const { return category_->currentText(); }

void SpaceDialog::onVisibilityChanged()
{
    const bool members = selectedVisibility() == QLatin1String("members_only");
    // Leaving members-only discards the picks: going to public and back means choosing the members
    // again.
    if (!members)
        members_->clearAll();
    members_->setVisible(members);
}

QCoro::Task<> SpaceDialog::onContinue()
{
    // Ignores further clicks while the second dialog is open. Nothing suspends between this check
    // and setting the flag, so two runs can't both get past it.
    if (continuing_)
        co_return;
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("제목을 입력해주세요."), common::SnackBarColor::red);
        co_return;
    }
    const QString userId = container_.read(common::signedInUserIdProvider);
    if (userId.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("로그인된 사용자가 없습니다"), common::SnackBarColor::red);
        co_return;
    }
    SpaceInfo info;
    info.title = title;
    info.description = description_->toPlainText().trimmed();
    info.storageId = storageIdFor(userId);
    info.visibility = selectedVisibility();
    info.category = selectedCategory();
    if (info.visibility == QLatin1String("members_only"))
        info.members = members_->selectedIds();
    vlog::info("Members: ", info.members.join(QStringLiteral(", ")));
    vlog::info("Category: ", info.category);
    lastInfo_ = info;
    const QPointer<SpaceDialog> self(this);
    continuing_ = true;
    auto* files = new SpaceFileDialog(container_, this, info);
    emit fileDialogOpened(files);
    const QPointer<SpaceFileDialog> second(files);
    // The result is taken in the accepted signal, while the second dialog still exists; after the
    // await it may already be gone.
    connect(files, &QDialog::accepted, this, [this, second] {
        if (second)
            result_ = second->result();
    });
    const int answer = co_await common::dialogAnswer(files);
    // This dialog may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    continuing_ = false;
    vlog::info("SpaceFileDialog 반환 결과: ", answer == QDialog::Accepted ? "result" : "null");
    // An acceptance without a result counts as a cancel. The form stays open with its entries, and
    // since continuing_ is already false the user can go on again.
    if (answer != QDialog::Accepted || !result_) {
        vlog::info("SpaceFileDialog에서 반환된 결과가 null입니다.");
        result_.reset();
        co_return;
    }
    accept();
}

} // namespace vantorel::command
