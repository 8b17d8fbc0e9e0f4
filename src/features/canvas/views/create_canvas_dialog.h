#pragma once

#include "common/widgets/app_dialog.h"

#include <QString>
#include <functional>

class QLineEdit;

namespace vantorel::canvas {

// "Create New Drawing": asks for the title of a new canvas and hands it,
// untrimmed and possibly empty, to `onCreate`; it stores and checks nothing.
// Enter creates, Esc and "Cancel" close it without a call.
class CreateCanvasDialog : public common::AppDialog {
    Q_OBJECT
public:
    CreateCanvasDialog(QWidget* parent, std::function<void(QString)> onCreate);

    QString currentTitle() const;
    QLineEdit* titleField() const { return field_; }

private:
    QLineEdit* field_;
};

} // namespace vantorel::canvas
