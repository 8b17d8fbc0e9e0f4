#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QLineEdit;

namespace vantorel::common {

// "익명 이름 설정": asks for the name to post under. "확인" closes it with the
// text as typed (blanks too) unless the field is empty; "취소" gives nothing.
// A tap outside does not close it.
class AnonymousNameDialog : public AppDialog {
    Q_OBJECT
public:
    explicit AnonymousNameDialog(QWidget* parent);

    QLineEdit* field() const { return field_; }
    std::optional<QString> name() const { return name_; }

    // Opens the dialog over `parent` and waits for the name.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent);

private:
    QLineEdit* field_;
    std::optional<QString> name_;
};

} // namespace vantorel::common
