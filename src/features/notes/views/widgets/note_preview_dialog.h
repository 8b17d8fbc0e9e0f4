#pragma once

#include "common/rich_text/viewer_embed_renderers.h"
#include "common/widgets/app_dialog.h"
#include "features/notes/models/note_reference.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QStackedWidget;
class QLabel;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class DeltaViewer;
}

namespace vantorel::notes {

// A note link of the preview: its title (JSON {"id","title"} or a legacy
// plain title; "Unknown Note" when there is none), blue, underlined and
// clickable; copied as "[노트 링크: <title>]".
class ReadOnlyNoteLinkEmbedBuilder : public rich_text::LinkLabelRenderer {
public:
    struct Link {
        QString id; // empty for a legacy link
        QString title;
    };
    explicit ReadOnlyNoteLinkEmbedBuilder(std::function<void(const QString& id, const QString& title)> onNoteLinkTap);

    static Link decode(const QString& text);
    // The title written when the document is copied as plain text.
    static QString plainTitle(const QString& text);

    void click(const rich_text::EmbedContext& embed) override;
    QString plainText(const rich_text::EmbedContext& embed) const override;

protected:
    QString labelText(const rich_text::EmbedContext& embed) const override;

private:
    std::function<void(const QString&, const QString&)> onNoteLinkTap_;
};

// One note, read-only, fetched fresh: the author, date and likes in the
// header with the tip button and the close mark; note links open the linked
// note in a new preview in place of this one.
class NotePreviewDialog : public common::AppDialog {
    Q_OBJECT
public:
    NotePreviewDialog(state::ProviderContainer& container, NoteReference note, QWidget* parent);

    bool isLoading() const { return isLoading_; }
    std::optional<QString> error() const { return error_; }
    rich_text::DeltaViewer* viewer() const { return viewer_; }

    // The renderers of the preview, in order (note, canvas, PDF link, image, rule).
    static std::vector<std::shared_ptr<rich_text::ViewerEmbedRenderer>> renderers(
        std::function<void(const QString&, const QString&)> onNoteLinkTap);

    // Opens a preview of `note` over `parent`'s window; completes when it has closed.
    static QCoro::Task<> show(state::ProviderContainer& container, NoteReference note, QWidget* parent);

signals:
    // A new preview took this one's place (tests follow the chain).
    void replacedBy(NotePreviewDialog* next);

private:
    QCoro::Task<> loadNote();
    QCoro::Task<> handleNoteLinkTap(QString id, QString title);
    void buildHeader();
    void showBody();

    state::ProviderContainer& container_;
    NoteReference note_;
    bool isLoading_ = true;
    std::optional<QString> error_;
    QWidget* header_;
    QStackedWidget* body_;
    rich_text::DeltaViewer* viewer_ = nullptr;
};

} // namespace vantorel::notes
