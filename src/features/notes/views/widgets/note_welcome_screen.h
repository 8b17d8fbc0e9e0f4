#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QVariantAnimation;

namespace vantorel::notes {

class WelcomeLine;

// The notes screen's content while nothing is open: three handwritten lines
// that fade and rise in one after another (from half a second after the page
// appears, 0.2 s apart, 0.8 s each), the last a link that creates a note. The
// sequence stops at the first step that finds the page no longer shown.
class NoteWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit NoteWelcomeScreen(std::function<void()> onCreateNote, QWidget* parent = nullptr);

    static constexpr int firstDelayMs = 500;
    static constexpr int nextDelayMs = 200;
    static constexpr int lineMs = 800;
    // The family of the three lines.
    static QString handwritingFamily();

    // The animations of the title, the subtitle and the link.
    QVariantAnimation* animation(int line) const { return animations_[line]; }
    WelcomeLine* line(int index) const { return lines_[index]; }

private:
    void nextStep();

    std::function<void()> onCreateNote_;
    std::array<WelcomeLine*, 3> lines_{};
    std::array<QVariantAnimation*, 3> animations_{};
    QTimer sequence_;
    int started_ = 0;
};

// One line of the page: its text drawn at its progress (opacity, and 30 % of
// its height lower at the start); the link line underlines itself with dots.
class WelcomeLine : public QWidget {
    Q_OBJECT
public:
    WelcomeLine(const QString& text, int pixelSize, int weight, QColor color, bool link, QWidget* parent);

    void setProgress(double progress);
    double progress() const { return progress_; }
    QString text() const { return text_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    bool link_;
    double progress_ = 0;
};

} // namespace vantorel::notes
