#pragma once

#include <QWidget>

class QLineEdit;

namespace vantorel::extension {

// The page of "/extension": a search field in a bar 10 % of the window high,
// an empty body and a round "+" button; neither does anything yet.
class ExtensionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionScreen(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* bar_;
    QLineEdit* search_;
    QWidget* addButton_;
};

} // namespace vantorel::extension
