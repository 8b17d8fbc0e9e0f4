/*
 * Builds the widgets a comment list is made of and asks before a comment is deleted. The scroll
 * area comes back with an empty column for the caller to fill, while the text labels are appended
 * to a row the caller already has. The deletion question is a coroutine: its caller is suspended
 * until the dialog is answered and then gets a yes or no.
 */
#include "common/widgets/comment_parts.h"

#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::common {

QScrollArea* commentThreadArea(QWidget* parent, int spacing, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("commentThread"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    *column = new QVBoxLayout(list);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(spacing);
    scroll->setWidget(list);
    return scroll;
}

void addCommentText(QHBoxLayout* row, const QString& text, QWidget* parent, const QColor& chipBackground,
                    const QColor& chipText, const QString& textStyle)
{
    auto plain = [&](const QString& shown) {
        auto* label = new QLabel(shown, parent);
        label->setObjectName(QStringLiteral("commentText"));
        label->setWordWrap(true);
        if (!textStyle.isEmpty())
            label->setStyleSheet(textStyle);
        row->addWidget(label, 1);
    };
    if (!text.startsWith(QLatin1Char('@'))) {
        plain(text);
        return;
    }
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    auto* chip = new QLabel(space < 0 ? text : text.left(space), parent);
    chip->setObjectName(QStringLiteral("commentMentionChip"));
    chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 8px;")
                            .arg(chipBackground.name(), chipText.name()));
    row->addWidget(chip, 0, Qt::AlignTop);
    // The rest keeps its leading space: "@kim hello" gives the chip "@kim" and the text " hello".
    // Without a space, the stretch keeps the chip at its own width on the left.
    if (space >= 0)
        plain(text.mid(space));
    else
        row->addStretch(1);
}

QCoro::Task<bool> confirmCommentDeletion(QWidget* parent, bool hasReplies)
{
    auto* dialog = new AppDialog(parent, QStringLiteral("댓글 삭제"));
    dialog->setObjectName(QStringLiteral("commentDeleteDialog"));
    // Closing must not delete the dialog, which is released by hand after the answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setText(hasReplies ? QStringLiteral("내 댓글 및 답글도 삭제됩니다.") : QStringLiteral("댓글이 삭제됩니다."));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("commentDeleteCancel"), AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("삭제"), QStringLiteral("commentDeleteConfirm"), AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(themecolors::red.name()));
    // The parent may destroy the dialog while the coroutine is suspended; the guard is then null
    // and the deletion below is skipped.
    QPointer<AppDialog> guard(dialog);
    const int answer = co_await dialogAnswer(dialog);
    if (guard)
        guard->deleteLater();
    co_return answer == QDialog::Accepted;
}

} // namespace vantorel::common
