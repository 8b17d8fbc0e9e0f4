/*
 * Builds a small canvas scene as compact JSON text for tests, with fixed ids and positions so that
 * they can name its boxes, labels and arrow exactly.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace vantorel::testing {

// A canvas scene of two boxes labelled "입력" and "출력", joined by an arrow.
inline QString twoBoxScene()
{
    const auto box = [](const char* id, int x) {
        return QJsonObject{{"type", "rectangle"}, {"id", id}, {"x", x}, {"y", 0}, {"width", 100}, {"height", 60}};
    };
    // The label names its box through containerId; x centres it, as 300 + (100 - 20) / 2 = 340 for
    // the second box.
    const auto label = [](const char* id, const char* text, const char* box, int x) {
        return QJsonObject{{"type", "text"}, {"id", id}, {"text", text}, {"containerId", box}, {"x", x}, {"y", 20}, {"width", 20}, {"height", 10}};
    };
    const QJsonArray elements{box("b1", 0), box("b2", 300), label("t1", "입력", "b1", 40), label("t2", "출력", "b2", 340),
                              QJsonObject{{"type", "arrow"}, {"id", "a"}, {"startBinding", QJsonObject{{"elementId", "b1"}}},
                                          {"endBinding", QJsonObject{{"elementId", "b2"}}}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"elements", elements}}).toJson(QJsonDocument::Compact));
}

} // namespace vantorel::testing
