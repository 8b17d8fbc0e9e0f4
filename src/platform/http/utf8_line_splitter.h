#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace vantorel::platform {

// Splits a UTF-8 byte stream into lines as it arrives. A line ends at LF, CR
// or CRLF; a CR at the end of one piece and an LF at the start of the next are
// one line end. One byte-order mark at the very start is dropped; a character
// split across pieces is joined. Work is linear in the bytes fed.
class Utf8LineSplitter {
public:
    explicit Utf8LineSplitter(qsizetype maxLineLength = 8 * 1024 * 1024);

    // The lines completed by these bytes, without their line ends. Invalid
    // UTF-8 or a line longer than the cap throws vantorel::Error.
    QStringList feed(QByteArrayView bytes);
    // At the end of the stream: the last line when the stream did not end with a line end.
    QStringList finish();

private:
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom}; // the BOM rule is ours
    QString partial_;
    qsizetype maxLineLength_;
    bool started_ = false;
    bool afterCr_ = false;
    QByteArray leading_; // bytes held until a leading BOM can be told apart
};

} // namespace vantorel::platform
