#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QTabBar;
class QStackedWidget;
class QTextBrowser;

namespace vantorel::automation {

// The description field of the save dialogs: an "Edit" tab with a toolbar of
// Markdown snippets and a "Preview" tab. Reports the whole text on every
// change of the text or of the cursor.
class MarkdownDescriptionEditor : public QWidget {
    Q_OBJECT
public:
    // Without initialText the field starts from the fixed example.
    explicit MarkdownDescriptionEditor(std::function<void(const QString&)> onChanged,
                                       std::optional<QString> initialText = std::nullopt, QWidget* parent = nullptr);

    static const QString& exampleText();
    QString text() const;
    // Inserts at the selection's start (position 0 before any click) and puts the cursor after it.
    void insertMarkdownSyntax(const QString& syntax, const std::optional<QString>& placeholder = std::nullopt);
    void selectTab(int index);
    QPlainTextEdit* field() const { return field_; }

private:
    std::function<void(const QString&)> onChanged_;
    QTabBar* tabs_;
    QWidget* toolbar_;
    QStackedWidget* pages_;
    QPlainTextEdit* field_;
    QTextBrowser* preview_;
};

} // namespace vantorel::automation
