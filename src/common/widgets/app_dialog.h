#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

class QFrame;
class QGraphicsDropShadowEffect;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantorel::common {

class DialogBackdrop;

// The one frame of every dialog: a white card with rounded corners and a soft
// shadow (where the desktop composites windows; elsewhere the window is the
// card, corners cut, without a shadow), centred over its parent's window, with a title line, a body and a
// right-aligned row of text buttons. Opened modally (open() or exec()) it
// dims the window behind it. Esc closes it (reject); Enter presses the
// default button, or the focused button.
//
//   auto* dialog = new AppDialog(this, QStringLiteral("로그아웃 하시겠습니까?"));
//   dialog->addButton(QStringLiteral("cancel"), QStringLiteral("logoutCancel"), AppDialog::Reject);
//   QPushButton* yes = dialog->addButton(QStringLiteral("Yes"), QStringLiteral("logoutYes"), AppDialog::Default);
//   connect(yes, &QPushButton::clicked, ...);
//   dialog->open();
//
// It deletes itself when closed unless the caller clears Qt::WA_DeleteOnClose.
// Widgets of the body are children of the dialog, so findChild on the
// dialog's parent finds the dialog and the dialog finds its body.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    // What a button does besides emitting clicked(): nothing, closing the
    // dialog as accepted or as rejected; Default is a plain button that
    // Enter presses.
    enum ButtonRole { Plain, Default, Accept, Reject };

    static constexpr int defaultCornerRadius = 16;
    static constexpr int defaultPadding = 24;

    // An empty title leaves out the title line; the body can be given later.
    explicit AppDialog(QWidget* parent, const QString& title = {}, QWidget* body = nullptr);
    ~AppDialog() override;

    // Places `body` between the title and the buttons (a previous body is deleted).
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }
    // A body that is only a text: a word-wrapped label named objectName() + "Text".
    QLabel* setText(const QString& text);

    QPushButton* addButton(const QString& text, const QString& objectName, ButtonRole role = Plain);
    void setDefaultButton(QPushButton* button);

    QLabel* titleLabel() const { return title_; }
    QFrame* card() const { return card_; }

    // Puts `shadow` (a subclass that draws more, say) in place of the card's
    // shadow, with the frame's blur, offset and colour; the card owns it
    // (a card without a shadow deletes it).
    void setCardShadow(QGraphicsDropShadowEffect* shadow);
    void setCornerRadius(int radius);
    // The card's background (default the light grey of bars and dialogs).
    void setCardColor(const QColor& color);
    // The inner spacing around title, body and buttons.
    void setPadding(int padding);
    // The card's size bounds and size (the shadow, if any, lies outside them).
    void setCardMinimumSize(QSize size);
    void setCardMaximumSize(QSize size);
    void resizeCard(QSize size);
    // Takes the size its content asks for and, when shown, centres itself again
    // (after a body that arrived later, such as loaded data).
    void fitToContent();
    // The parent window's size, for cards sized by a share of it.
    QSize windowSize() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyCardStyle();
    void centreOnWindow();
    int shadowRoom() const;
    void cutCorners();

    bool translucent_;

    QFrame* card_;
    QVBoxLayout* column_;
    QLabel* title_;
    QWidget* body_ = nullptr;
    QHBoxLayout* buttons_;
    int radius_ = defaultCornerRadius;
    QColor cardColor_;
    QPointer<DialogBackdrop> backdrop_;
};

// Opens the dialog modally and waits for its result; a dialog destroyed
// without one (its window closed) answers Rejected.
QCoro::Task<int> dialogAnswer(AppDialog* dialog);

} // namespace vantorel::common
