#pragma once

#include "common/widgets/app_dialog.h"
#include "core/ordered_json.h"
#include "features/board/models/board_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class RichTextController;
class RichTextEditor;
}

namespace vantorel::board {

class DesktopImageEmbedBuilder;

// What the post composer and the post editor share: the title "제목", a
// toolbar of bold, italic, underline, image, numbered list, bullet list,
// checklist and quote, the body (image embeds resizable, picture files
// dropped on it inserted), the board picker "게시판 선택", and "취소" beside
// the save button. Saving checks every field ("모든 필드를 채워주세요."),
// uploads every picture inserted here and puts its public address in its
// embeds, then writes the post; a failure says so and keeps everything.
class BoardPostDialog : public common::AppDialog {
    Q_OBJECT
public:
    QLineEdit* titleField() const { return title_; }
    QComboBox* boardPicker() const { return picker_; }
    rich_text::RichTextEditor* editor() const { return editor_; }
    rich_text::RichTextController* controller() const { return controller_; }
    DesktopImageEmbedBuilder* images() const { return images_; }

    // The toolbar's image button: the system's picker, then an embed at the caret.
    QCoro::Task<> imageButtonPressed();
    // Files dropped on the body: the first one, when it is a picture.
    void onDragDone(const QStringList& localFiles);
    QCoro::Task<> save();

    // Width from the window's: 90 % up to 800, 85 % up to 1200, else 60 %; height 80 %.
    static QSize sizeFor(QSize window);

protected:
    BoardPostDialog(state::ProviderContainer& container, QWidget* parent, const QString& saveLabel,
                    const QString& failurePrefix);
    // Fills the fields (the editor's post).
    void load(const BoardModel& post);
    // Writes the post built from the fields; throws on failure.
    virtual QCoro::Task<> write(BoardModel post) = 0;
    virtual BoardModel record(const QJsonArray& content) const = 0;
    virtual QString successMessage() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    state::ProviderContainer& container_;
    QWidget* header_;

private:
    QToolButton* toolButton(const QString& name, const QString& tip, QWidget* parent);
    void toggleInline(const QString& key);
    void toggleLine(const QString& key, const OrderedJson& value);

    QLineEdit* title_;
    rich_text::RichTextController* controller_;
    rich_text::RichTextEditor* editor_;
    DesktopImageEmbedBuilder* images_;
    QComboBox* picker_;
    QString failurePrefix_;
    bool saving_ = false;
};

// "저장": a new post under the window's anonymous choice.
class BoardAddDialog : public BoardPostDialog {
    Q_OBJECT
public:
    BoardAddDialog(state::ProviderContainer& container, bool isAnonymous, std::optional<QString> anonymousName,
                   QWidget* parent);

protected:
    QCoro::Task<> write(BoardModel post) override;
    BoardModel record(const QJsonArray& content) const override;
    QString successMessage() const override { return QStringLiteral("게시물이 성공적으로 저장되었습니다."); }

private:
    bool isAnonymous_;
    std::optional<QString> anonymousName_;
};

// "게시물 수정": the post's fields; "수정" writes them and closes with Accepted.
class BoardEditDialog : public BoardPostDialog {
    Q_OBJECT
public:
    BoardEditDialog(state::ProviderContainer& container, BoardModel post, QWidget* parent);

protected:
    QCoro::Task<> write(BoardModel post) override;
    BoardModel record(const QJsonArray& content) const override;
    QString successMessage() const override { return QStringLiteral("게시물이 성공적으로 수정되었습니다."); }

private:
    BoardModel post_;
};

} // namespace vantorel::board
