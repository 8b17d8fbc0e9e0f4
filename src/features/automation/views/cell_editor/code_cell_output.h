#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vantorel::automation {

// The box under a cell's code: its error (red) or else its output (green),
// titled "Cell N Error" / "Cell N Output", with a copy button. Hidden when
// both are blank.
class EnhancedCodeCellOutput : public QFrame {
    Q_OBJECT
public:
    explicit EnhancedCodeCellOutput(QWidget* parent = nullptr);
    void setContent(const std::optional<QString>& output, const std::optional<QString>& error, int cellNumber);
    QString shownText() const { return shown_; }
    QString titleText() const;

private:
    QLabel* icon_;
    QLabel* title_;
    QPlainTextEdit* body_;
    QString shown_;
};

} // namespace vantorel::automation
