/*
 * Stands in for the window that snack bars appear over: each overload turns its arguments into one
 * entry appended to a public list in call order, and draws nothing, so a test reads back what was
 * asked for.
 */
#pragma once

#include "common/services/snack_bar_host.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

namespace vantorel::testing {

// A window that records the snack bars shown over it.
class SnackBarRecorder : public QWidget, public common::SnackBarHost {
public:
    struct Shown {
        QString message;
        std::chrono::milliseconds duration;
        common::SnackBarColor color;
        // Set by the four-argument overload; the other two leave it empty.
        std::optional<common::SnackBarAction> action;
    };

    void showSnackBar(const QString& message, std::chrono::milliseconds duration) override
    {
        // Recorded exactly like an explicit standard colour.
        shown.append({message, duration, common::SnackBarColor::standard});
    }
    void showSnackBar(const QString& message, std::chrono::milliseconds duration, common::SnackBarColor color) override
    {
        shown.append({message, duration, color});
    }
    void showSnackBar(const QString& message, std::chrono::milliseconds duration, common::SnackBarColor color,
                      common::SnackBarAction action) override
    {
        shown.append({message, duration, color, std::move(action)});
    }

    QList<Shown> shown;
};

} // namespace vantorel::testing
