/*
 * Writes files the page offers into a folder the user picks, either from base64 text or from a web
 * address. Both ways reduce the name to its last part, ask for the target, obtain the bytes, write
 * them in one step and report through the status line. Failures also end up as status text instead
 * of reaching the caller. The object may be destroyed while a coroutine waits, so each holds a
 * QPointer to it and checks that before touching members again.
 */
#include "features/canvas/views/canvas_downloads.h"

#include "common/widgets/app_dialog.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "platform/http/http_call.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vantorel::canvas {

namespace {

const QString kFolderTitle = QStringLiteral("저장할 폴더 선택");

void writeWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(file.errorString(), QStringLiteral("io"));
}

QCoro::Task<bool> confirmReplace(QWidget* parent, QString fileName)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("파일 바꾸기"));
    dialog->setObjectName(QStringLiteral("canvasReplaceFileDialog"));
    dialog->setText(QStringLiteral("%1 파일이 이미 있습니다. 바꿀까요?").arg(fileName));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("canvasReplaceFileCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("바꾸기"), QStringLiteral("canvasReplaceFileConfirm"), common::AppDialog::Accept);
    // Any result other than Accepted counts as a refusal.
    co_return co_await common::dialogAnswer(dialog) == QDialog::Accepted;
}

} // namespace

std::optional<QString> plainFileName(const QString& name)
{
    // Both separators are cut on every platform. Without one, both searches give -1 and the whole
    // name stays; "a/b\c.png" has its last separator at 3 and becomes "c.png". A name ending in a
    // separator leaves nothing and is refused.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString plain = name.mid(cut + 1);
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        return std::nullopt;
    return plain;
}

CanvasDownloads::CanvasDownloads(QWidget* dialogParent, StatusLine status, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), status_(std::move(status))
{
}

void CanvasDownloads::show(const QString& text, bool timed)
{
    // The status callback may be empty, in which case messages are dropped.
    if (status_)
        status_(text, timed);
}

QCoro::Task<std::optional<QString>> CanvasDownloads::chooseTarget(QString fileName, QString cancelledText)
{
    QPointer<CanvasDownloads> self(this);
    const std::optional<QString> folder = co_await platform::systemFileDialogs().pickFolder(dialogParent_, kFolderTitle);
    // The object may have gone while the dialog was open, and then neither its parent widget nor
    // its status callback may be used.
    if (!self)
        co_return std::nullopt;
    if (!folder) {
        show(cancelledText, false);
        co_return std::nullopt;
    }
    // Expects a name already reduced by plainFileName: filePath returns an absolute name
    // unchanged, which would bypass the chosen folder.
    const QString path = QDir(*folder).filePath(fileName);
    if (QFileInfo::exists(path)) {
        const bool replace = co_await confirmReplace(dialogParent_, fileName);
        if (!self)
            co_return std::nullopt;
        if (!replace) {
            show(cancelledText, false);
            co_return std::nullopt;
        }
    }
    co_return path;
}

QCoro::Task<> CanvasDownloads::saveBase64File(QString data, QString fileName)
{
    QPointer<CanvasDownloads> self(this);
    std::exception_ptr failure;
    try {
        const std::optional<QString> plain = plainFileName(fileName);
        if (!plain)
            throw Error(QStringLiteral("파일 이름이 올바르지 않습니다: %1").arg(fileName));
        const QString cancelled = QStringLiteral("저장이 취소되었습니다.");
        const std::optional<QString> path = co_await chooseTarget(*plain, cancelled);
        // On a cancelled choice chooseTarget has already set the status, so there is nothing more
        // to report.
        if (!path || !self)
            co_return;
        // Decoding is strict: a foreign character makes it fail instead of being skipped, so the
        // text must be bare base64 without a "data:" prefix. Characters outside Latin-1 turn into
        // "?", which is refused too. This happens before the write, so bad data leaves an existing
        // file untouched.
        const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Error(QStringLiteral("Base64 데이터가 올바르지 않습니다"));
        vlog::info("파일 경로 in saveBase64File: ", *path);
        writeWhole(*path, *decoded);
        // Nothing has been awaited since the last check of self, so the object is still there.
        show(QStringLiteral("%1 파일이 저장되었습니다.").arg(*plain), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        show(QStringLiteral("파일 저장 실패: ") + messageOf(failure), true);
}

QCoro::Task<> CanvasDownloads::download(QUrl url, QString suggestedName)
{
    QPointer<CanvasDownloads> self(this);
    std::exception_ptr failure;
    try {
        // Without a suggested name the text after the last slash is used: an address ending in
        // "/a/b.png" gives "b.png", and one ending in a slash gives an empty name, refused below.
        const QString wanted = suggestedName.isEmpty() ? url.toString().section(QLatin1Char('/'), -1) : suggestedName;
        const std::optional<QString> plain = plainFileName(wanted);
        if (!plain)
            throw Error(QStringLiteral("파일 이름이 올바르지 않습니다: %1").arg(wanted));
        // Only web addresses: the page must not make the host copy local files.
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            throw Error(QStringLiteral("지원하지 않는 주소입니다: %1").arg(url.scheme()));
        const QString cancelled = QStringLiteral("다운로드가 취소되었습니다.");
        const std::optional<QString> path = co_await chooseTarget(*plain, cancelled);
        if (!path || !self)
            co_return;
        show(QStringLiteral("%1 다운로드 중...").arg(*plain), false);
        platform::HttpCallRequest request;
        request.method = "GET";
        request.url = url;
        // A failed answer is reported by its status alone, so its body is not needed.
        request.readErrorBody = false;
        const platform::HttpResult result = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(request));
        // Only 200 counts as success; even another 2xx status is reported as a failure and nothing
        // is written.
        if (result.head.status != 200)
            throw Error(QStringLiteral("다운로드 실패: %1").arg(result.head.status));
        // Uses only locals of the coroutine, so the file is still written if the object went away
        // during the transfer. Only the message depends on self.
        writeWhole(*path, result.body);
        if (self)
            show(QStringLiteral("%1 파일이 다운로드되었습니다.").arg(*plain), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        show(QStringLiteral("다운로드 실패: ") + messageOf(failure), true);
}

} // namespace vantorel::canvas
