#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

namespace vantorel::command {

// "대화창 이름 변경": an empty field (hint "새 이름을 입력하세요"), "취소" and
// "저장". "저장" stays inactive while the typed title is blank once trimmed;
// it runs `save` with the title and closes when that succeeds (a failure
// keeps the dialog open).
class RenameRoomDialog : public common::AppDialog {
    Q_OBJECT
public:
    RenameRoomDialog(QWidget* parent, std::function<QCoro::Task<>(QString)> save);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }

private:
    void onSave();

    std::function<QCoro::Task<>(QString)> run_;
    QLineEdit* field_;
    QPushButton* save_;
    bool saving_ = false;
};

// "대화 삭제" with `text`, "취소" and "삭제" on the dark frame. With `remove`
// the dialog runs it on "삭제" and closes when it succeeds (a failure keeps
// it open); without, "삭제" answers yes.
class DeleteRoomDialog : public common::AppDialog {
    Q_OBJECT
public:
    DeleteRoomDialog(QWidget* parent, const QString& text, std::function<QCoro::Task<>()> remove = {});

    QPushButton* deleteButton() const { return delete_; }

private:
    void onDelete();

    std::function<QCoro::Task<>()> run_;
    QPushButton* delete_;
    bool deleting_ = false;
};

} // namespace vantorel::command
