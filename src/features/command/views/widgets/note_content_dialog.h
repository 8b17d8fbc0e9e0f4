#pragma once

#include "common/rich_text/viewer_embed_renderers.h"
#include "common/widgets/app_dialog.h"
#include "features/notes/models/note_model.h"

#include <QString>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace vantorel::rich_text {
class DeltaViewer;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The note id of a space item "note_<36 lowercase hex digits and hyphens>_<digits>"
// (the match may begin anywhere); none for any other id.
std::optional<QString> noteIdFromFileId(const QString& fileId);

// A link embed as a chip in its kind's colour, its data text exactly as stored
// (the editor's JSON form too), not tappable; the PDF chip leads with its icon.
class ReadOnlyLinkChipRenderer : public rich_text::ViewerEmbedRenderer {
public:
    ReadOnlyLinkChipRenderer(QString type, QColor color, bool pdfIcon = false);
    static QString dataText(const rich_text::EmbedContext& embed);

    QString type() const override { return type_; }
    QSizeF size(const rich_text::EmbedContext& embed) const override;
    void paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const override;
    QString plainText(const rich_text::EmbedContext& embed) const override { return dataText(embed); }

private:
    QString type_;
    QColor color_;
    bool pdfIcon_;
};

// An image at its node's width and height (300 × 200 when absent or not
// numbers), scaled to fit; web pictures only: a dark box with a blue spinner
// while it loads, a dark box with the broken-image icon when it fails or
// the source is not an http(s) address.
class ReadOnlyImageEmbedBuilder : public rich_text::ViewerEmbedRenderer {
public:
    explicit ReadOnlyImageEmbedBuilder(std::shared_ptr<rich_text::ViewerImageLoader> loader) : loader_(std::move(loader)) {}
    static QSizeF boxSize(const rich_text::EmbedContext& embed);

    QString type() const override { return QStringLiteral("image"); }
    QSizeF size(const rich_text::EmbedContext& embed) const override { return boxSize(embed); }
    void paint(QPainter& painter, const QRectF& rect, const rich_text::EmbedContext& embed) const override;
    QString plainText(const rich_text::EmbedContext&) const override { return QStringLiteral("[이미지]"); }
    rich_text::ViewerImageLoader* loader() const { return loader_.get(); }

private:
    std::shared_ptr<rich_text::ViewerImageLoader> loader_;
};

// The current version of a note imported into a space, read-only, white on
// dark, with its sharing flag, creation time and likes under it.
class NoteContentDialog : public common::AppDialog {
    Q_OBJECT
public:
    NoteContentDialog(state::ProviderContainer& container, QWidget* parent, QString fileId, QString title);

    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<notes::NoteModel>& note() const { return note_; }

signals:
    void loaded();

private:
    QCoro::Task<> loadNoteContent();
    void showNote();
    void showError();

    state::ProviderContainer& container_;
    QString fileId_;
    QString title_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<notes::NoteModel> note_;
    QStackedWidget* body_;
    QVBoxLayout* footer_;
};

} // namespace vantorel::command
