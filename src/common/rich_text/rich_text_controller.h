#pragma once

#include "common/rich_text/delta_text_document.h"
#include "core/delta/delta.h"

#include <QMarginsF>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

namespace vantorel::rich_text {

// A selection in Delta positions: base is where it started, extent where
// the caret is.
struct TextSelection {
    qsizetype base = 0;
    qsizetype extent = 0;

    qsizetype start() const { return std::min(base, extent); }
    qsizetype end() const { return std::max(base, extent); }
    bool isCollapsed() const { return base == extent; }
    static TextSelection caret(qsizetype at) { return {at, at}; }
    bool operator==(const TextSelection&) const = default;
};

// The document controller of a rich-text editor: a Delta document in a
// QTextDocument, its selection, the style of what is typed next and the one
// change callback. Every edit is one undo step of the QTextDocument; a
// silent styling call joins the step that caused it and tells no one.
class RichTextController : public QObject {
    Q_OBJECT

public:
    explicit RichTextController(QObject* parent = nullptr);
    ~RichTextController() override;

    QTextDocument* document() const { return document_; }
    DeltaTextDocument& bridge() { return bridge_; }
    const DeltaTextDocument& bridge() const { return bridge_; }

    // The content, kept up to date with every change of the document (edits,
    // undo and redo alike); setDelta starts a fresh undo history, puts the
    // caret at the start and does not call the change callback.
    const Delta& toDelta() const { return content_; }
    void setDelta(const Delta& content);
    QString plainText() const { return bridge_.plainText(); }
    QString plainText(qsizetype from, qsizetype to) const { return bridge_.plainText(from, to); }
    QChar characterAt(qsizetype position) const { return bridge_.characterAt(position); }
    qsizetype length() const { return bridge_.length(); }

    TextSelection selection() const { return selection_; }
    void updateSelection(TextSelection selection);

    // Replaces [index, index + length) with text that takes the attributes
    // of the text before it, "link" and "placeholder" excepted (and, at the
    // caret, the style set for what is typed next). A "\n" in the text keeps
    // the attributes of the line it splits. The caret goes after the text
    // unless a selection is given.
    void replaceText(qsizetype index, qsizetype length, const QString& text,
                     std::optional<TextSelection> selection = std::nullopt);
    // The same with one embed ({"type": value}), with no attributes.
    void replaceEmbed(qsizetype index, qsizetype length, const OrderedJson& embed,
                      std::optional<TextSelection> selection = std::nullopt);
    void insertEmbed(qsizetype index, const QString& type, const OrderedJson& value);

    // Sets (or, with null, removes) one attribute: a line attribute on every
    // line the range touches, an inline one on its characters but the "\n"s.
    void formatText(qsizetype index, qsizetype length, const QString& key, const OrderedJson& value);
    // The same as part of the last step, without a change notification
    // (styling that follows an edit, such as tags).
    void formatTextSilently(qsizetype index, qsizetype length, const QString& key, const OrderedJson& value);
    // Formats the selection; at a caret an inline attribute becomes the
    // style of what is typed next.
    void formatSelection(const QString& key, const OrderedJson& value);
    // Sets an inline attribute on the selection (or what is typed next), or
    // removes it when all of it has it already.
    void toggleSelectionFormat(const QString& key);
    // Any change, as one step.
    void compose(const Delta& change, std::optional<TextSelection> selection = std::nullopt);
    // A change as part of the last step, without a change notification
    // (a repair that follows an edit, such as a pasted table's fresh id).
    void composeSilently(const Delta& change);

    // What every character (but "\n"s) and every line of the selection or
    // range shares, inline keys first. At a caret: the style typed text gets,
    // with the line's attributes.
    OrderedJson selectionStyle() const;
    OrderedJson rangeStyle(qsizetype index, qsizetype length) const;
    OrderedJson pendingStyle() const { return pending_; }

    static bool isLineAttribute(const QString& key);
    // The line attributes that setting `key` to `value` means: a quote and a
    // code block exclude each other, so setting one removes the other.
    static OrderedJson lineFormat(const QString& key, const OrderedJson& value);

    // The leading run of text of the line holding `position` that shares one
    // set of attributes; none when the line starts with an embed.
    std::optional<QString> firstSegment(qsizetype position) const;
    qsizetype lineStart(qsizetype position) const;

    // Runs work that changes only how the document looks (highlighting), not
    // the content: the document's reports of it are not read back.
    void restyle(const std::function<void()>& work);

    // The page's margins around the text (the root frame's): not an edit,
    // kept out of the undo history and the content.
    void setPageMargins(const QMarginsF& margins);

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    bool canUndo() const;
    bool canRedo() const;
    // Each puts back the selection the step began with (undo) or ended with (redo).
    void undo();
    void redo();

    // Called after every change of the content. Changes made inside the
    // callback call it again once it has returned.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

signals:
    // setDelta is about to put new content in place of the old, and has.
    void contentAboutToBeReplaced();
    void contentReplaced();
    void selectionChanged();
    void readOnlyChanged(bool readOnly);

private:
    OrderedJson typedAttributes(qsizetype index) const;
    void run(const Delta& change, std::optional<TextSelection> selection, bool silent);
    Delta formatChange(qsizetype index, qsizetype length, const QString& key, const OrderedJson& value) const;
    void notifyChanged();
    void finishLayout();
    // The document's own account of a change: the lines it touched are read
    // again and put in place of the old ones.
    void followChange(int position, int removed, int added);
    void reread();
    void setSelectionQuietly(TextSelection selection);
    void recordStep(int commandsBefore, TextSelection before, bool joined);

    // The selection before and after each step of the document's undo
    // history, oldest first, with the history's length around it.
    struct Step {
        int commandsBefore;
        int commandsAfter;
        TextSelection before;
        TextSelection after;
    };
    std::vector<Step> steps_;

    QTextDocument* document_;
    DeltaTextDocument bridge_;
    Delta content_;
    qsizetype contentLength_ = 0;
    bool loading_ = false;
    TextSelection selection_;
    OrderedJson pending_;
    bool readOnly_ = false;
    std::function<void()> listener_;
    bool notifying_ = false;
    bool notifyAgain_ = false;
};

} // namespace vantorel::rich_text
