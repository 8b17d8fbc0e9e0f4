/*
 * Builds and opens two dialogs of the settings page, customer support and the licences. Each one
 * assembles its widgets, hands them to an AppDialog as its body, sizes the card from the window
 * and calls open(), which returns at once, so the caller gets back a dialog that is already
 * showing. The support dialog takes its texts from the constants in support_contact.h. The licence
 * dialog fills a list from an index in the assets folder and loads the text of an entry only when
 * it is selected. Missing assets never stop a dialog from opening: the logo, the index and the
 * licence texts each have a fallback.
 */
#include "features/settings/views/settings_dialogs.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/snack_bar.h"
#include "features/settings/views/support_contact.h"
#include "platform/app_paths/assets_dir.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace colors = common::themecolors;
namespace palette = common::palette;

namespace {

// Word wrap is on for each label made here, so long texts break to the width of the card instead
// of widening it.
QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// Reads the file afresh on each call and decodes it as UTF-8. When it cannot be opened, the
// message with the file name is returned in place of the text, so the reader sees which one is
// absent.
QString licenceText(const QString& file)
{
    QFile text(QDir(platform::assetsDir()).filePath(QStringLiteral("licenses/") + file));
    if (!text.open(QIODevice::ReadOnly))
        return QStringLiteral("(licence text not found: %1)").arg(file);
    return QString::fromUtf8(text.readAll());
}

} // namespace

common::AppDialog* showCustomerSupportDialog(QWidget* parent)
{
    auto* dialog = new common::AppDialog(parent);
    dialog->setObjectName(QStringLiteral("customerSupportDialog"));
    dialog->setCardColor(palette::settingsSupportDialog);
    dialog->setCornerRadius(20);

    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rule has no selector, so it also reaches the widgets inside the scroll area and lets the
    // card's colour show through. The e-mail box below sets its own background by object name.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);

    auto* brand = new QHBoxLayout;
    auto* logo = new QLabel(content);
    logo->setFixedSize(65, 65);
    const QPixmap picture(QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")));
    // Without the picture the label stays empty but keeps its fixed 65 by 65 space, so the names
    // beside it do not move. Scaling keeps the proportions: a picture of 130 by 65 becomes 65 by
    // 32.
    if (!picture.isNull())
        logo->setPixmap(picture.scaled(65, 65, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    brand->addWidget(logo);
    auto* names = new QVBoxLayout;
    names->addWidget(styledLabel(support::productName,
                                 QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(colors::blue.name()),
                                 content));
    auto* representative = styledLabel(QStringLiteral("대표: ") + support::representative,
                                       QStringLiteral("color: %1;").arg(colors::grey.name()), content);
    representative->setObjectName(QStringLiteral("supportRepresentative"));
    names->addWidget(representative);
    brand->addLayout(names, 1);
    column->addLayout(brand);

    column->addWidget(styledLabel(QStringLiteral("고객 지원 안내"),
                                  QStringLiteral("color: white; font-size: 18px; font-weight: bold;"), content));
    column->addWidget(styledLabel(QStringLiteral("서비스 이용 중 불편사항이나 문의사항, 또는 개선사항이 있으시면 아래 이메일로 "
                                                 "연락해 주세요."),
                                  QStringLiteral("color: white; font-size: 14px;"), content));

    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("supportEmailBox"));
    box->setStyleSheet(QStringLiteral("#supportEmailBox { background: %1; border-radius: 10px; }")
                           .arg(palette::settingsSupportBox.name()));
    auto* boxColumn = new QVBoxLayout(box);
    auto* heading = new QHBoxLayout;
    auto* mail = new QLabel(box);
    common::icons::setLabelIcon(mail, common::icons::material::email, 20, colors::blue200);
    heading->addWidget(mail);
    heading->addWidget(styledLabel(QStringLiteral("문의 이메일"),
                                   QStringLiteral("color: %1; font-weight: bold;").arg(colors::blue200.name()), box),
                       1);
    boxColumn->addLayout(heading);
    auto* address = styledLabel(support::email, QStringLiteral("color: white; font-size: 16px;"), box);
    address->setObjectName(QStringLiteral("supportEmail"));
    // Lets the address be marked with the mouse, as a second way to copy it beside the button.
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxColumn->addWidget(address);
    boxColumn->addWidget(styledLabel(QStringLiteral("평일 09:00 - 18:00 응답"),
                                     QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey.name()), box));
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("이메일 복사"), content);
    copy->setObjectName(QStringLiteral("copySupportEmail"));
    auto* ok = new QPushButton(QStringLiteral("확인"), content);
    ok->setObjectName(QStringLiteral("supportOk"));
    buttons->addWidget(copy);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The scroll area takes ownership of the content here. QScrollArea wants the widget's layout
    // to be set before this call, so the column is built first.
    scroll->setWidget(content);
    dialog->setBody(scroll);

    // The dialog is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards. The notice appears on the parent widget when there is one, otherwise on
    // the dialog itself.
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog] {
        QGuiApplication::clipboard()->setText(support::email);
        common::showSnackBar(dialog->parentWidget() ? dialog->parentWidget() : dialog,
                             QStringLiteral("이메일 주소가 복사되었습니다."));
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    // At most half the window's width and 60 % of its height.
    const QSize area = dialog->windowSize();
    // A window of 1200 by 900 gives a limit of 600 by 540 and a card of 520 by 460, since the
    // fixed sizes are smaller; one of 800 by 600 gives 400 by 360 for both. With no valid window
    // size the card keeps its own measures.
    if (area.isValid()) {
        dialog->setCardMaximumSize(QSize(area.width() / 2, int(area.height() * 0.6)));
        dialog->resizeCard(QSize(qMin(area.width() / 2, 520), qMin(int(area.height() * 0.6), 460)));
    }
    dialog->open();
    return dialog;
}

// qVersion() names the Qt library loaded at run time, which can differ from the one compiled
// against. Both values go into a single arg() call, which fills each %1 and %2 in one pass, so a
// percent sign inside the build text is not taken for a placeholder.
QString aboutQtText()
{
    return QStringLiteral("Qt %1\n%2\n\n"
                          "This program uses Qt version %1.\n\n"
                          "Qt is a C++ toolkit for cross-platform application development. It is available under "
                          "commercial licences and under the GNU Lesser General Public License version 3 (LGPL), "
                          "which this program uses; some of its parts are under the GNU GPL or other licences, "
                          "listed with the Qt entries of this page.\n\n"
                          "Qt and the Qt logo are trademarks of The Qt Company Ltd. See https://www.qt.io/ for more.")
        .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(QLibraryInfo::build()));
}

common::AppDialog* showLicenseDialog(QWidget* parent)
{
    auto* dialog = new common::AppDialog(parent, support::productName);
    dialog->setObjectName(QStringLiteral("licenseDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* version = new QLabel(support::productVersion, body);
    version->setObjectName(QStringLiteral("licenseVersion"));
    column->addWidget(version);

    auto* split = new QHBoxLayout;
    auto* list = new QListWidget(body);
    list->setObjectName(QStringLiteral("licenseList"));
    list->setFixedWidth(260);
    auto* text = new QPlainTextEdit(body);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    split->addWidget(list);
    split->addWidget(text, 1);
    column->addLayout(split, 1);
    dialog->setBody(body);
    dialog->addButton(QStringLiteral("닫기"), QStringLiteral("licenseClose"), common::AppDialog::Accept);

    // Qt itself first; then the components the assets list.
    auto* qt = new QListWidgetItem(QStringLiteral("Qt"), list);
    // An empty file name marks the entry that has no licence file; the selection handler below
    // shows aboutQtText() for it.
    qt->setData(Qt::UserRole, QString());
    QFile index(QDir(platform::assetsDir()).filePath(QStringLiteral("licenses/components.json")));
    // If the index cannot be opened, or does not parse to a JSON array, the loop adds nothing and
    // the list holds only Qt. Otherwise the components follow in the order of the array, as each
    // new item is appended to the list that owns it.
    if (index.open(QIODevice::ReadOnly)) {
        for (const QJsonValue& entry : QJsonDocument::fromJson(index.readAll()).array()) {
            auto* item = new QListWidgetItem(entry[QStringLiteral("name")].toString(), list);
            item->setData(Qt::UserRole, entry[QStringLiteral("file")].toString());
        }
    }
    QObject::connect(list, &QListWidget::currentItemChanged, text, [text](QListWidgetItem* item) {
        // The current item is null when the list loses its selection, for example when it is
        // emptied.
        if (!item)
            return;
        const QString file = item->data(Qt::UserRole).toString();
        text->setPlainText(file.isEmpty() ? aboutQtText() : licenceText(file));
    });
    // Must come after the connect above: moving from no current item to the first row fires the
    // handler, which fills the text pane with the Qt entry before the dialog opens.
    list->setCurrentRow(0);

    const QSize area = dialog->windowSize();
    // A window of 1000 by 800 gives a card of 700 by 640. Unlike the support dialog, no upper
    // limit is set.
    if (area.isValid())
        dialog->resizeCard(QSize(int(area.width() * 0.7), int(area.height() * 0.8)));
    dialog->open();
    return dialog;
}

} // namespace vantorel::settings
