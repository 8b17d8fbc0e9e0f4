#pragma once

#include "common/theme/app_icons.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vantorel::automation {

// One entry of the "Add to Scenario" dialog: an emoji or an icon, a title, a
// subtitle; a disabled entry does nothing when pressed.
struct AddOption {
    QString objectName;
    QString emoji;
    std::optional<common::icons::Glyph> icon;
    QString title;
    QString subtitle;
    bool enabled = true;
    std::function<void()> action; // runs after the dialog has closed
};

// "Add to Scenario" with its two fixed entries, then `extra`.
void showAddOptionsDialog(QWidget* parent, std::function<void()> makeCustomScript,
                          std::function<void()> addSavedScript, QList<AddOption> extra = {});

} // namespace vantorel::automation
