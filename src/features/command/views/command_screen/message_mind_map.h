#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantorel::command {

class CommandScreenState;

// The mind map of an answer: with the signed-in user and profile, the chosen
// model's key and the mind-map Markdown of `answer`; then, in a window at
// least 1000 wide, the screen's mind-map panel (green "🧠 마인드맵이 표시됩니다!"),
// else the mind-map dialog, until it closes. A failure shows "마인드맵 생성 오류: …"
// in red. The screen's generating flag is set meanwhile.
QCoro::Task<> showAnswerMindMap(QWidget* context, CommandScreenState& state, QString answer);

} // namespace vantorel::command
