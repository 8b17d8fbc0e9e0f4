#pragma once

#include "core/delta/delta.h"
#include "core/ordered_json.h"

#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>
#include <optional>
#include <vector>

class QTextDocument;
class QTextBlock;

namespace vantorel::rich_text {

// Delta documents kept in a QTextDocument, position for position: a
// QTextDocument position is a UTF-16 unit, a block break one, an embed one
// U+FFFC, and characterCount() is the Delta's length (its last "\n" is the
// final block's end). No frames or tables, which would add hidden positions.
//
// What the Delta holds is stored exactly beside the look: every run's
// ordered attributes as an id in its char format, every line's "\n"
// attributes (any keys) as an id in its block format, each embed's object
// as an id in its object format. Reading back uses only these ids.
// Characters that QTextCursor turns into block breaks ("\r", U+2029, the
// frame marks) are kept as a stand-in that remembers them.
class DeltaTextDocument {
public:
    static constexpr int AttributesProperty = QTextFormat::UserProperty + 1;
    static constexpr int EmbedProperty = QTextFormat::UserProperty + 2;
    static constexpr int LiteralProperty = QTextFormat::UserProperty + 3;
    static constexpr int LineAttributesProperty = QTextFormat::UserProperty + 4;
    static constexpr int EmbedObjectType = QTextFormat::UserObject + 1;

    explicit DeltaTextDocument(QTextDocument* document);

    QTextDocument* document() const { return document_; }

    // Replaces the whole content (a missing final "\n" is added) and gives
    // back what read() now gives. Leaves the undo history alone; the caller decides.
    Delta load(const Delta& content);
    // Applies a change (retain, delete, insert, with attributes) at Delta
    // positions. Deleting the final "\n" is not possible and is skipped.
    void apply(const Delta& change);
    Delta read() const;
    // The same over [from, to), cut at both ends.
    Delta read(qsizetype from, qsizetype to) const;

    // Delta length, and the plain text with one U+FFFC per embed.
    qsizetype length() const;
    QString plainText() const;
    // The text of plainText() over [from, to), made from those lines only.
    QString plainText(qsizetype from, qsizetype to) const;
    // The character of plainText() at a position, without making the text.
    QChar characterAt(qsizetype position) const;

    // Attributes of the character at a position (the "\n" ones at a line end)
    // and of the line holding it; embed at a position, if any.
    OrderedJson attributesAt(qsizetype position) const;
    OrderedJson lineAttributesAt(qsizetype position) const;
    OrderedJson lineAttributes(const QTextBlock& block) const;
    std::optional<OrderedJson> embedAt(qsizetype position) const;
    OrderedJson attributesOf(const QTextFormat& format, int property = AttributesProperty) const;
    // The same by the document's format index, without copying the format.
    const OrderedJson& attributesOfFormat(int charFormatIndex) const;

    // The look of attributes, with their id.
    QTextCharFormat charFormat(const OrderedJson& attributes);
    QTextCharFormat embedFormat(const OrderedJson& embed, const OrderedJson& attributes);
    QTextBlockFormat blockFormat(const OrderedJson& attributes);

    // Blocks whose list membership may be stale; fixed by syncLists().
    void syncLists(int firstBlock, int lastBlock);

private:
    int intern(const OrderedJson& value);
    const OrderedJson& valueOf(int id) const;
    QTextCharFormat charFormatOf(int id) const;
    QTextCharFormat embedFormatOf(int embedId, int attributesId) const;
    QTextBlockFormat blockFormatOf(int id) const;
    void insertText(class QTextCursor& cursor, const QString& text, const OrderedJson& attributes);
    void insertRun(QTextCursor& cursor, QStringView text, const QTextCharFormat& plain);
    void insertLineBreak(QTextCursor& cursor, const OrderedJson& attributes);
    void remove(qsizetype from, qsizetype count);
    void format(qsizetype from, qsizetype count, const OrderedJson& change);
    void touch(int blockNumber);

    // What read() needs of a char format, by the document's format index
    // (indexes stay valid until the document is cleared).
    struct FormatIds {
        int attributes = 0;
        int embed = -1; // -1: text
        int literal = -1;
        int line = 0; // block formats
    };
    const FormatIds& idsOf(int formatIndex) const;

    QTextDocument* document_;
    mutable std::vector<std::optional<FormatIds>> formatIds_;
    std::vector<OrderedJson> values_{OrderedJson()}; // id 0: none
    QHash<QByteArray, int> ids_;
    int touchedFirst_ = -1;
    int touchedLast_ = -1;
};

// Whether a character cannot stand in a QTextDocument block as itself.
bool needsStandIn(QChar c);

} // namespace vantorel::rich_text
