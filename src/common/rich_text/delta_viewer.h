#pragma once

#include "common/rich_text/delta_text_document.h"
#include "common/rich_text/viewer_embed_renderers.h"
#include "common/theme/palette.h"
#include "core/delta/delta.h"

#include <QColor>
#include <QTextEdit>
#include <memory>
#include <vector>

namespace vantorel::rich_text {

class EmbedObjectHandler;

// How a viewer's text looks.
struct ViewerStyle {
    int fontSize = 15;
    qreal lineHeight = 1.0; // times the font's line spacing
    QColor text = common::palette::viewerText;
    QColor background = Qt::white;
};

// A read-only view of a Delta document through the rich-text bridge: the
// bridge's inline and line looks, embeds drawn by the renderers given (the
// first of an embed's type wins), selectable, and copied as plain text in
// which each embed stands as its renderer writes it. Its height is its
// content's, or at most maxHeight with scrolling beyond.
class DeltaViewer : public QTextEdit {
    Q_OBJECT
public:
    explicit DeltaViewer(QWidget* parent = nullptr, ViewerStyle style = {});
    ~DeltaViewer() override;

    void setRenderers(std::vector<std::shared_ptr<ViewerEmbedRenderer>> renderers);
    void setContent(const Delta& content);
    // 0: as tall as the content.
    void setMaxHeight(int maxHeight);

    Delta content() const { return bridge_.read(); }
    QString plainText() const;
    QString plainText(qsizetype from, qsizetype to) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    ViewerEmbedRenderer* rendererAt(const QPoint& viewportPoint, EmbedContext* context) const;
    QString render(const Delta& slice) const;
    void fitHeight();

    ViewerStyle style_;
    DeltaTextDocument bridge_;
    EmbedObjectHandler* embeds_;
    std::vector<std::shared_ptr<ViewerEmbedRenderer>> renderers_;
    int maxHeight_ = 0;
};

} // namespace vantorel::rich_text
