#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Pieces the comment threads of notes and of board posts share.
namespace vantorel::common {

// A frameless scrolling area "commentThread" holding a column; `column` is set to that column.
QScrollArea* commentThreadArea(QWidget* parent, int spacing, QVBoxLayout** column);

// A comment's text into `row`: a reply's "@name" as a chip, then the rest
// from its first space (a text without a space is all chip); any other text
// as it is. Labels "commentMentionChip" and "commentText".
void addCommentText(QHBoxLayout* row, const QString& text, QWidget* parent, const QColor& chipBackground,
                    const QColor& chipText, const QString& textStyle = {});

// "댓글 삭제": whether the user confirmed deleting a comment ("내 댓글 및 답글도
// 삭제됩니다." when it has replies, else "댓글이 삭제됩니다.").
QCoro::Task<bool> confirmCommentDeletion(QWidget* parent, bool hasReplies);

} // namespace vantorel::common
