// rich_text_fixture_shot <folder>: the editor showing a note with headings,
// bold text, a checked item, tags, a code box, a rule, lists and an embed no
// view knows, saved as editor_600x600.png and editor_1280x800.png.

#include "common/rich_text/rich_text_editor.h"
#include "common/theme/app_theme.h"

#include <QApplication>
#include <QDir>

using namespace vantorel;
using namespace vantorel::rich_text;

// Renders one fixed note through a single editor at two window sizes and writes each picture as a
// PNG. The note is parsed into a Delta and handed to the controller, the editor draws from that
// controller, and the loop resizes, shows and grabs it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    common::applyAppTheme(app);
    // With no argument the pictures go to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // A Delta keeps line formats on the newline that ends the line, so the "\n" with header 1
    // makes the text before it a heading. The raw pieces join into one JSON array, so each piece
    // must end with its comma.
    const QByteArray note =
        R"([{"insert":"주간 회의록"},{"insert":"\n","attributes":{"header":1}},)"
        R"({"insert":"본문은 16 px, "},{"insert":"굵은 글씨는 18 px","attributes":{"bold":true}},{"insert":"로 보입니다. "},)"
        R"({"insert":"파란 글","attributes":{"color":"#2b83a4"}},{"insert":"과 "},{"insert":"배경","attributes":{"background":"#fdf3c9"}},{"insert":", "},)"
        R"({"insert":"링크","attributes":{"link":"https://example.org/"}},{"insert":".\n"},)"
        R"({"insert":"할 일"},{"insert":"\n","attributes":{"header":2}},)"
        R"({"insert":"끝낸 일은 회색에 줄이 그어집니다"},{"insert":"\n","attributes":{"list":"checked"}},)"
        R"({"insert":"남은 일 "},{"insert":"#회의","attributes":{"tag":"#회의"}},{"insert":" "},{"insert":"#release","attributes":{"tag":"#release"}},)"
        R"({"insert":"\n","attributes":{"list":"unchecked"}},)"
        R"({"insert":"첫째 항목"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"둘째 항목"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"글머리 항목"},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"const answer = 42;"},{"insert":"\n","attributes":{"code-block":true}},)"
        R"({"insert":"console.log(answer);"},{"insert":"\n","attributes":{"code-block":true}},)"
        R"({"insert":{"hr":""}},{"insert":"\n"},)"
        R"({"insert":"모르는 embed: "},{"insert":{"video":"clip.mp4"}},{"insert":" 그대로 남습니다.\n"},)"
        R"({"insert":"세 번째 제목"},{"insert":"\n","attributes":{"header":3}},{"insert":"인용문"},{"insert":"\n","attributes":{"blockquote":true}}])";
    // Declared before the editor, which holds a pointer to it, so it is destroyed after the
    // editor.
    RichTextController controller;
    controller.setDelta(Delta::fromJsonText(note));
    RichTextEditor editor(&controller);
    for (const QSize size : {QSize(600, 600), QSize(1280, 800)}) {
        editor.resize(size);
        editor.show();
        // Lets the pending resize and layout events run before the grab.
        QApplication::processEvents();
        // The name takes the logical size: at a device pixel ratio of 2, editor_600x600.png holds
        // 1200×1200 pixels.
        editor.grab().save(QDir(folder).filePath(QStringLiteral("editor_%1x%2.png").arg(size.width()).arg(size.height())));
    }
    return 0;
}
