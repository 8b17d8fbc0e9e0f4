#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace vantorel::command {

// What an empty conversation shows: the logo, "<name>님 안녕하세요!" and
// "오늘은 무엇을 도와드릴까요?", sized to the window and faded in (1.5 s) each
// time it appears.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(QWidget* parent = nullptr);

    void setUserName(const QString& name);
    // The window's size, which the sizes follow.
    void setWindowSize(QSize size);
    // Starts the fade in from transparent, 30 pixels lower.
    void playFadeIn();

    QString greeting() const;
    qreal opacity() const;
    bool isFading() const;

    // clamp((W / 1920 + H / 1080) / 2, 0.7, 1.5).
    static double responsiveFactor(QSize window);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizes();
    void placeColumn();

    QSize window_;
    double progress_ = 1.0;
    QWidget* column_;
    QLabel* logo_;
    QLabel* greeting_;
    QLabel* subtitle_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* fade_;
};

} // namespace vantorel::command
