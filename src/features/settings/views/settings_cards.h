#pragma once

#include "common/theme/app_icons.h"

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vantorel::settings {

// A collapsible card of the settings page: a header line with an icon, the
// title and an optional subtitle, and below it the body, hidden at first.
// A click on the header opens or closes the body.
class ExpandableSection : public QFrame {
    Q_OBJECT
public:
    ExpandableSection(common::icons::Glyph icon, const QString& title, const QString& subtitle = {},
                      QWidget* parent = nullptr);

    QVBoxLayout* body() const { return bodyLayout_; }
    QWidget* header() const { return header_; }
    QString subtitle() const;
    void setSubtitle(const QString& text, const QColor& color = {});
    bool isExpanded() const;
    void setExpanded(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header_;
    QLabel* subtitle_;
    QLabel* arrow_;
    QWidget* bodyWidget_;
    QVBoxLayout* bodyLayout_;
};

// A flat card of one line: icon, title and a chevron; a click emits clicked().
class SettingsRow : public QFrame {
    Q_OBJECT
public:
    SettingsRow(common::icons::Glyph icon, const QString& title, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The flat light grey look of the page's rows and sections.
void styleSettingsCard(QFrame* card);

} // namespace vantorel::settings
