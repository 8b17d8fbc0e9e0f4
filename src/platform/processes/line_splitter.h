#pragma once

#include <QByteArray>
#include <QList>

namespace vantorel::platform {

// Cuts a byte stream into lines ending in LF, CR LF or CR. A CR that ends a
// chunk waits for the next one, which tells whether an LF belongs to it.
class LineSplitter {
public:
    // The lines completed by this chunk, without their endings.
    QList<QByteArray> feed(const QByteArray& chunk);
    // What is left at the end of the stream: a last line without an ending, if any.
    QList<QByteArray> finish();

private:
    QByteArray partial_;
    bool pendingCr_ = false;
};

} // namespace vantorel::platform
