/*
 * Builds the common dialog frame: a card holding a title, a replaceable body and a row of buttons,
 * inside a frameless window. Whether the desktop composites windows is asked once, at
 * construction, and decides between a see-through window with a shadow margin and an opaque one
 * cut by a mask; sizing and styling both follow that choice. Showing a modal dialog that has a
 * parent lays a backdrop over the parent's window and centres the dialog, and hiding it removes
 * the backdrop. dialogAnswer wraps opening and closing into one awaitable result.
 */
#include "common/widgets/app_dialog.h"

#include "common/services/snack_bar_host.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/window_compositing.h"
#include "core/async/completion.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantorel::common {

namespace {
constexpr int shadowMargin = 24; // room around the card for its shadow
constexpr int titlePixelSize = 20;
constexpr int minimumCardWidth = 280;
} // namespace

// Dims the window behind a modal dialog and swallows the clicks that land
// on it. It covers the window's snack-bar host (or the window itself), so a
// snack bar raised while the dialog is open shows above it.
class DialogBackdrop : public QWidget {
public:
    explicit DialogBackdrop(QWidget* cover) : QWidget(cover)
    {
        setObjectName(QStringLiteral("dialogBackdrop"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The filter lets the backdrop follow the cover's size. As the cover's child it is also
        // destroyed with the cover.
        cover->installEventFilter(this);
        setGeometry(cover->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The base class returns false, so the cover still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::dialogBackdrop); }
    // Accepting stops the press here; an ignored one would be passed on to the cover, the parent
    // widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// card_ has to be created before column_ and title_, which take it as parent; that order comes
// from the member declarations in the class. translucent_ must be set before shadowRoom,
// setCardShadow and applyCardStyle run, as each of them reads it.
AppDialog::AppDialog(QWidget* parent, const QString& title, QWidget* body)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), translucent_(windowsComposite()), card_(new QFrame(this)),
      column_(new QVBoxLayout(card_)), title_(new QLabel(title, card_)), buttons_(new QHBoxLayout())
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a compositing desktop a see-through window shows black: the
    // window is then the card itself, its corners cut by a mask, no shadow.
    if (translucent_)
        setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);

    auto* outer = new QVBoxLayout(this);
    const int margin = shadowRoom();
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->addWidget(card_);

    card_->setObjectName(QStringLiteral("appDialogCard"));
    setCardShadow(new QGraphicsDropShadowEffect);
    applyCardStyle();

    card_->setMinimumWidth(minimumCardWidth);
    column_->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    column_->setSpacing(16);
    title_->setObjectName(QStringLiteral("appDialogTitle"));
    QFont font = title_->font();
    font.setPixelSize(titlePixelSize);
    font.setBold(true);
    title_->setFont(font);
    title_->setWordWrap(true);
    // Hidden, not left out of the layout: the title keeps index 0 and the buttons follow at 1,
    // which setBody relies on to insert between them.
    title_->setVisible(!title.isEmpty());
    column_->addWidget(title_);
    buttons_->setSpacing(8);
    // The stretch comes first and takes the spare width, so buttons added later line up at the
    // right in the order added.
    buttons_->addStretch();
    column_->addLayout(buttons_);
    if (body)
        setBody(body);
    // Qt keeps the first parse of a style sheet set again on a tree none of
    // whose widgets is polished yet: polished now, every later sheet
    // (setCardColor, setCornerRadius, a dialog's own rules) takes effect.
    ensurePolished();
}

// The backdrop is a child of the covered widget, not of this dialog, so Qt would not delete it
// along with the dialog. The QPointer is null if the cover went first.
AppDialog::~AppDialog()
{
    delete backdrop_;
}

void AppDialog::setBody(QWidget* body)
{
    // Without this check, setting the same body again would delete it and then insert the dead
    // widget.
    if (body_ == body)
        return;
    delete body_;
    body_ = body;
    if (body) {
        body->setParent(card_);
        // Deleting the old body took it out of the layout, so index 1 is again the place before
        // the buttons. Stretch 1 gives the body the spare height.
        column_->insertWidget(1, body, 1);
    }
}

// The label's name is built now, so the dialog's object name must be set beforehand: "logout"
// gives "logoutText".
QLabel* AppDialog::setText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName() + QStringLiteral("Text"));
    label->setWordWrap(true);
    setBody(label);
    return label;
}

QPushButton* AppDialog::addButton(const QString& text, const QString& objectName, ButtonRole role)
{
    auto* button = new QPushButton(text, card_);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    buttons_->addWidget(button);
    if (role == Accept)
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    else if (role == Reject)
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    // Accept buttons become the default too, so when several Default or Accept buttons are added,
    // the last one answers Enter.
    if (role == Default || role == Accept)
        setDefaultButton(button);
    return button;
}

// Clears the flag on the card's other push buttons, those inside the body included, so at most one
// stays default; a null button clears them all.
void AppDialog::setDefaultButton(QPushButton* button)
{
    for (QPushButton* other : card_->findChildren<QPushButton*>())
        other->setDefault(other == button);
}

int AppDialog::shadowRoom() const
{
    return translucent_ ? shadowMargin : 0;
}

// Takes ownership in both cases, so the caller must not use shadow afterwards unless the card is
// drawn with one. Setting an effect makes Qt delete the one before it.
void AppDialog::setCardShadow(QGraphicsDropShadowEffect* shadow)
{
    if (!translucent_) {
        delete shadow;
        return;
    }
    shadow->setBlurRadius(shadowMargin);
    shadow->setOffset(0, 6);
    shadow->setColor(palette::dialogShadow);
    card_->setGraphicsEffect(shadow);
}

void AppDialog::setCornerRadius(int radius)
{
    radius_ = radius;
    applyCardStyle();
}

void AppDialog::setCardColor(const QColor& color)
{
    cardColor_ = color;
    applyCardStyle();
}

void AppDialog::setPadding(int padding)
{
    column_->setContentsMargins(padding, padding, padding, padding);
}

void AppDialog::setCardMinimumSize(QSize size)
{
    card_->setMinimumSize(size);
}

void AppDialog::setCardMaximumSize(QSize size)
{
    card_->setMaximumSize(size);
    // The window is larger than the card by the shadow room on both sides: a 400 x 300 card allows
    // a 448 x 348 window, or 400 x 300 without compositing.
    setMaximumSize(size + QSize(2 * shadowRoom(), 2 * shadowRoom()));
}

void AppDialog::resizeCard(QSize size)
{
    resize(size + QSize(2 * shadowRoom(), 2 * shadowRoom()));
}

// The dialog is the timer's context object, so the pending call is dropped if the dialog is
// deleted first.
void AppDialog::fitToContent()
{
    // Once the new body's layout has settled (it sizes itself on the next turn).
    QTimer::singleShot(0, this, [this] {
        adjustSize();
        if (isVisible())
            centreOnWindow();
    });
}

// Without a parent the result is an invalid size of -1 x -1, which callers must check before
// taking a share of it.
QSize AppDialog::windowSize() const
{
    return parentWidget() ? parentWidget()->window()->size() : QSize();
}

void AppDialog::applyCardStyle()
{
    const QString background = (cardColor_.isValid() ? cardColor_ : themecolors::bar).name();
    // The first arg call fills %1 and %2 together, and the second fills %3 with the radius.
    setStyleSheet(QStringLiteral("AppDialog, QDialog { background: %1; }"
                                 "QFrame#appDialogCard { background: %2; border-radius: %3px; }")
                      .arg(translucent_ ? QStringLiteral("transparent") : background, background)
                      .arg(radius_));
    cutCorners();
}

// The mask depends on both radius and size, so it is cut again after each style change and each
// resize.
void AppDialog::cutCorners()
{
    if (translucent_)
        return;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius_, radius_);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

void AppDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    cutCorners();
}

void AppDialog::centreOnWindow()
{
    QRect area;
    if (parentWidget())
        area = parentWidget()->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // For a parent at (100, 100) sized 800 x 600 and a dialog of 400 x 300, the centres are (499,
    // 399) and (199, 149), so the dialog moves to (300, 250).
    if (area.isValid())
        move(area.center() - rect().center());
}

void AppDialog::showEvent(QShowEvent* event)
{
    // The last test keeps a repeated show event from stacking a second backdrop.
    if (windowModality() != Qt::NonModal && parentWidget() && !backdrop_) {
        QWidget* cover = parentWidget()->window();
        // The cast yields null when no host is found or it is not a widget; the cover then stays
        // the whole window.
        if (auto* host = dynamic_cast<QWidget*>(findSnackBarHost(parentWidget())))
            cover = host;
        backdrop_ = new DialogBackdrop(cover);
        backdrop_->show();
        backdrop_->raise();
    }
    QDialog::showEvent(event);
    centreOnWindow();
}

void AppDialog::hideEvent(QHideEvent* event)
{
    // Deleting clears the QPointer, so the next show builds a new backdrop.
    delete backdrop_;
    QDialog::hideEvent(event);
}

// Both signals are connected before open(), so no result can be missed. On an ordinary close
// finished delivers the result; destroyed covers a dialog deleted without finishing, and its
// lambda captures only the answer, not the dialog.
QCoro::Task<int> dialogAnswer(AppDialog* dialog)
{
    async::Completion<int> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) mutable { answer.setValue(result); });
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.setValue(int(QDialog::Rejected)); });
    dialog->open();
    co_return co_await answer;
}

} // namespace vantorel::common
