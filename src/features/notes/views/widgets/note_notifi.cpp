/*
 * Fills a scroll area with one column: a centred heading of icon and title, then a label for each
 * help text. The constructor builds the column once from title() and lines(), which hold fixed
 * texts shared by all instances, so nothing is refreshed later.
 */
#include "features/notes/views/widgets/note_notifi.h"

#include "common/theme/app_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::notes {

const QString& NoteNotifi::title()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QString text = QStringLiteral("노트편집 명령어 소개");
    return text;
}

const QStringList& NoteNotifi::lines()
{
    // The spacing inside the lines is part of the texts.
    static const QStringList list{
        QStringLiteral("✅  /  = 슬래시 명령어"),
        QStringLiteral("✅ @  = 노트 간 연결"),
        QStringLiteral("✅ Ctrl(Command) + Z  = 실행취소"),
        QStringLiteral("✅ # + 스페이스바 = 제목1"),
        QStringLiteral("✅ ## + 스페이스바 = 제목2"),
        QStringLiteral("✅ ### + 스페이스바 = 제목3"),
        QStringLiteral("✅ #### + 스페이스바 = 제목4"),
        QStringLiteral("✅ ##### + 스페이스바 = 제목5"),
        QStringLiteral("✅ > + 스페이스바 = 인용구"),
        QStringLiteral("✅ ``` + 스페이스바 = 코드블록"),
        QStringLiteral("✅ [ ] + 스페이스바 = 할 일 목록"),
        QStringLiteral("✅ - 또는 * + 스페이스바 = 불릿"),
        QStringLiteral("✅ 1. + 스페이스바 = 숫자 리스트"),
        QStringLiteral("✅ Tab = 들여쓰기"),
        QStringLiteral("✅ Shift + Tab  = 내여쓰기"),
        QStringLiteral("✅ 블록선택 후 Ctrl(command) + B = 굵게"),
        QStringLiteral("✅ 블록선택 후 Ctrl(command) + U = 밑줄"),
        QStringLiteral("✅ 블록선택 후 Ctrl(command) + I = 기울임꼴"),
        QStringLiteral("✅ 블록선택 후 Ctrl(command) + shift + S = 취소선"),
    };
    return list;
}

NoteNotifi::NoteNotifi(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("NoteNotifi"));
    // The column follows the width of the viewport; the stretches on both sides of the heading
    // rely on this to centre it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // On the surface of whatever holds it (the help dialog's card).
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->addStretch();
    auto* icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("noteNotifiIcon"));
    common::icons::setLabelIcon(icon, common::icons::fa::terminal, 24, Qt::black);
    heading->addWidget(icon, 0, Qt::AlignVCenter);
    heading->addSpacing(10);
    auto* titleLabel = new QLabel(title(), column);
    titleLabel->setObjectName(QStringLiteral("noteNotifiTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    heading->addWidget(titleLabel);
    heading->addStretch();
    layout->addLayout(heading);
    layout->addSpacing(40);

    for (qsizetype i = 0; i < lines().size(); ++i) {
        // Gaps go between lines only, so the 19 lines get 18 gaps of 5 pixels and none before the
        // first.
        if (i > 0)
            layout->addSpacing(5);
        auto* line = new QLabel(lines()[i], column);
        line->setObjectName(QStringLiteral("noteNotifiLine"));
        // Plain text keeps the double spaces inside the lines, which rich text would collapse, and
        // shows signs such as > and # literally.
        line->setTextFormat(Qt::PlainText);
        layout->addWidget(line);
    }
    // Takes up spare height, so the lines stay packed at the top in a tall panel.
    layout->addStretch();
    setWidget(column);
}

} // namespace vantorel::notes
