/*
 * Builds a small card with one title field and two buttons; the field is prefilled and selected,
 * so typing replaces the default title. The create button passes the field's text to the callback,
 * which may be empty, and then closes the dialog.
 */
#include "features/canvas/views/create_canvas_dialog.h"

#include "common/theme/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vantorel::canvas {

namespace {
namespace colors = common::themecolors;
constexpr int kFieldWidth = 280;
} // namespace

CreateCanvasDialog::CreateCanvasDialog(QWidget* parent, std::function<void(QString)> onCreate)
    : AppDialog(parent, QStringLiteral("Create New Drawing")), field_(new QLineEdit(QStringLiteral("New Drawing")))
{
    setObjectName(QStringLiteral("createCanvasDialog"));
    setCardColor(colors::grey800);
    titleLabel()->setStyleSheet(QStringLiteral("color: white;"));

    field_->setObjectName(QStringLiteral("canvasTitleField"));
    field_->setPlaceholderText(QStringLiteral("Drawing Title"));
    field_->setMinimumWidth(kFieldWidth);
    // The placeholder colour goes through the palette; the style sheet below covers only typed
    // text, selected text and the background.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, colors::grey400);
    palette.setColor(QPalette::Text, Qt::white);
    field_->setPalette(palette);
    field_->setStyleSheet(QStringLiteral("QLineEdit { color: white; selection-color: white; background: transparent; }"));
    setBody(field_);

    addButton(QStringLiteral("Cancel"), QStringLiteral("createCanvasCancel"), Reject);
    QPushButton* create = addButton(QStringLiteral("Create"), QStringLiteral("createCanvasCreate"), Default);
    // The callback runs before accept(), so the field can still be read whatever closing does to
    // the dialog.
    connect(create, &QPushButton::clicked, this, [this, onCreate = std::move(onCreate)] {
        if (onCreate)
            onCreate(field_->text());
        accept();
    });
    field_->selectAll();
    field_->setFocus();
}

QString CreateCanvasDialog::currentTitle() const { return field_->text(); }

} // namespace vantorel::canvas
