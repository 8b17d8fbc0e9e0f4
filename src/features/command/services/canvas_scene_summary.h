#pragma once

#include "features/canvas/models/canvas_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What a linked canvas shows, in a few Korean lines the note chat panel hands
// the model (and shows in its canvas-reference dialog): the counts of texts,
// shapes, arrows, lines and connections, up to three sample texts and up to
// five sample connections written "start -> end". Pure functions of the scene.
namespace vantorel::command {

// Never fails: no scene gives "내용 없음", nothing counted "요약 불가", and a
// scene whose elements are not what the editor writes "요약 중 오류: " + why.
QString summarizeExcalidraw(const canvas::CanvasModel& canvas);

// The label of a rectangle, ellipse or diamond: its bound text, else the text
// whose centre is nearest its centre inside it, else the nearest text
// anywhere, else its type name. `texts` are the scene's text elements in
// scene order. Throws vantorel::Error on a coordinate that is not a number.
QString inferShapeLabel(const QJsonObject& shape, const QList<QJsonObject>& texts);

} // namespace vantorel::command
