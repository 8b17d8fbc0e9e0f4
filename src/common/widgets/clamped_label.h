#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace vantorel::common {

// Text wrapped to the width it is given and cut to at most `maxLines` lines,
// the last one ending in an ellipsis when text remains. Drawn in the
// palette's WindowText colour; as tall as the lines it shows.
class ClampedLabel : public QWidget {
    Q_OBJECT
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The lines as shown at the current width (tests).
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    struct Cache {
        int width;
        QStringList lines;
    };

    QString text_;
    int maxLines_;
    mutable std::optional<Cache> cache_; // the lines at the width last asked for
};

} // namespace vantorel::common
