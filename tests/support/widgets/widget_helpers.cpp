/*
 * Drives widgets with synthetic input events, looks up what they show, and renders them to
 * pictures. Typed text is split between key clicks and input-method commits that share one commit
 * helper, and a failed child lookup is reported as a test failure at the caller's source location.
 * Screenshots are controlled by environment variables that are read again on each call, so a test
 * can change them while running.
 */
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QTest>

namespace vantorel::testing {

namespace detail {

// Records the failure through qFail, which does not leave the calling test function.
void reportMissingChild(const QObject* root, const QString& objectName, const QMetaObject& type,
                        const std::source_location& where)
{
    QString message;
    if (!root) {
        message = QStringLiteral("findChild<%1>(\"%2\"): the root is null").arg(QLatin1String(type.className()), objectName);
    } else {
        QStringList names;
        for (QObject* child : root->findChildren<QObject*>()) {
            // The meta-object cast also accepts subclasses of the requested type, as the lookup
            // itself does.
            if (type.cast(child) && !child->objectName().isEmpty())
                names << child->objectName();
        }
        message = QStringLiteral("findChild<%1>(\"%2\"): no such child under %3 \"%4\"; named children of that type: %5")
                      .arg(QLatin1String(type.className()), objectName, QLatin1String(root->metaObject()->className()),
                           root->objectName(), names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
    }
    QTest::qFail(message.toUtf8().constData(), where.file_name(), int(where.line()));
}

} // namespace detail

namespace {

bool isAscii(QChar c) { return c.unicode() < 0x80; }

void commit(QWidget* widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void composeText(QWidget* widget, const QStringList& preedits, const QString& commitText,
                 const std::function<void(const QString&)>& onEachPreedit)
{
    for (const QString& text : preedits) {
        // Puts the cursor behind the last preedit character; the length of 1 makes it visible, 0
        // would hide it.
        const QList<QInputMethodEvent::Attribute> attributes{
            {QInputMethodEvent::Cursor, int(text.size()), 1, QVariant()}};
        QInputMethodEvent event(text, attributes);
        QCoreApplication::sendEvent(widget, &event);
        if (onEachPreedit)
            onEachPreedit(text);
    }
    // The commit event carries an empty preedit, so it ends the composition as it inserts the
    // text.
    commit(widget, commitText);
}

void typeText(QWidget* widget, const QString& text)
{
    QString ascii;
    // Pending ASCII has to go out before a Return or a commit, or the characters would arrive out
    // of order: "ab한c" becomes clicks for "ab", a commit of "한", then a click for "c".
    const auto flushAscii = [&] {
        if (!ascii.isEmpty())
            QTest::keyClicks(widget, ascii);
        ascii.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            flushAscii();
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (isAscii(c)) {
            ascii += c;
        } else {
            flushAscii();
            // A character outside the basic plane is two UTF-16 units: commit them together.
            const qsizetype units = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            commit(widget, text.mid(i, units));
            // The loop's own increment steps over the first unit, so a pair adds one more here.
            i += units - 1;
        }
    }
    flushAscii();
}

void click(QWidget* widget, Qt::MouseButton button)
{
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

bool waitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

QPixmap composedGrab(QWidget* window)
{
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    const QPoint origin = window->geometry().topLeft();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->width() <= 1)
            continue;
        // Both positions are on the screen and exclude the window frame, so their difference is
        // the place inside the grabbed picture.
        painter.drawPixmap(top->geometry().topLeft() - origin, top->grab());
    }
    return shot;
}

QString screenshotFolder() { return qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); }

void saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty() || !widget)
        return;
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    QDir().mkpath(folder);
    const QPixmap shot = widget->isWindow() ? composedGrab(widget) : widget->grab();
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QStringList visibleLabelTexts(const QWidget* root, const QString& objectName)
{
    QStringList texts;
    // Visibility is judged relative to the root, so labels count even while the root itself is not
    // shown.
    for (QLabel* label : root->findChildren<QLabel*>(objectName))
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

QSize shotWindowSize()
{
    // An unset variable splits into one empty part, and "600x0" or "axb" fails the positive check;
    // these all fall back to the default size.
    const QStringList parts = qEnvironmentVariable("VANTOREL_SHOT_SIZE").split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return {parts[0].toInt(), parts[1].toInt()};
    return {1280, 800};
}

QByteArray pngBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace vantorel::testing
