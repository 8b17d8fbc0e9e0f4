/*
 * Sorts a space's files by extension and opens them, along with web addresses. openSpaceFile()
 * sends notes to their own dialog; for other files it reduces the name with safeBaseName(), checks
 * it with isOpenableDownload(), downloads the bytes to a temporary folder and passes the path to
 * the system's opener. openSpaceUrl() passes on only http and https addresses that name a host.
 * Problems found here are reported through failure(), which stays silent once the widget is gone
 * or hidden.
 */
#include "features/command/views/widgets/space_file_kinds.h"

#include "common/services/url_launcher_service.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/snack_bar.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/note_content_dialog.h"
#include "features/command/views/widgets/space_style.h"
#include "platform/url_launcher/url_opener.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

namespace vantorel::command::space_files {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// Takes a QPointer because it is also called after a download, when the widget may already have
// been destroyed.
void failure(const QPointer<QWidget>& context, const QString& message)
{
    if (context && context->isVisible())
        common::showSnackBar(context, message, common::SnackBarColor::red);
}

} // namespace

// Expects the extension without its dot and ignores case. Unknown ones are labelled with
// themselves in capitals, so "zip" gives "ZIP", and an empty extension gives an empty label.
FileKind fileKind(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("note"))
        return {QStringLiteral("Note"), icons::material::description, colors::blue};
    if (e == QLatin1String("pdf"))
        return {QStringLiteral("PDF"), icons::material::pictureAsPdf, colors::red};
    if (e == QLatin1String("doc") || e == QLatin1String("docx"))
        return {QStringLiteral("Word"), icons::material::description, colors::blue};
    if (e == QLatin1String("hwp") || e == QLatin1String("hwpx"))
        return {QStringLiteral("HWP"), icons::material::image, colors::blue};
    if (e == QLatin1String("xls") || e == QLatin1String("xlsx"))
        return {QStringLiteral("Excel"), icons::material::tableChart, colors::green};
    if (e == QLatin1String("ppt") || e == QLatin1String("pptx"))
        return {QStringLiteral("PowerPoint"), icons::material::slideshow, colors::orange};
    const QString label = e == QLatin1String("txt") ? QStringLiteral("Text") : extension.toUpper();
    return {label, icons::material::insertDriveFile, space_style::whiteAt(0.7)};
}

QString fileTypeText(const QString& extension) { return fileKind(extension).label + QStringLiteral(" 파일"); }

bool isNoteFile(const QString& extension) { return extension.toLower() == QLatin1String("note"); }

std::optional<QString> safeBaseName(const QString& fileName)
{
    // Both separators count on every platform, since the name may come from another system:
    // "a/b\c.pdf" gives "c.pdf". Without a separator both searches return -1 and the whole name is
    // kept. "docs/" leaves nothing and is refused, as are "." and "..", which would point to a
    // folder.
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString base = fileName.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return std::nullopt;
    return base;
}

bool isOpenableDownload(const QString& fileName)
{
    static const QStringList kinds{QStringLiteral("pdf"), QStringLiteral("hwp"), QStringLiteral("hwpx"), QStringLiteral("doc"),
                                   QStringLiteral("docx"), QStringLiteral("txt"), QStringLiteral("ppt"), QStringLiteral("pptx"),
                                   QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("png"), QStringLiteral("jpg"),
                                   QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    // Only the part after the last dot counts: "a.pdf.exe" is judged as "exe" and refused, "A.PDF"
    // passes, and a name without a dot is refused.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && kinds.contains(fileName.mid(dot + 1).toLower());
}

QCoro::Task<> showNoteContentDialog(state::ProviderContainer& container, QWidget* context, QString fileId, QString fileName)
{
    auto* dialog = new NoteContentDialog(container, context, fileId, fileName);
    co_await common::dialogAnswer(dialog);
}

// The strings are taken by value so that the coroutine owns them across its suspensions. The
// container is only referenced and must outlive the call.
QCoro::Task<> openSpaceFile(state::ProviderContainer& container, QWidget* context, QString storageId, QString fileId,
                            QString fileName, QString extension)
{
    if (isNoteFile(extension)) {
        co_await showNoteContentDialog(container, context, fileId, fileName);
        co_return;
    }
    const QPointer<QWidget> view(context);
    const std::optional<QString> name = safeBaseName(fileName);
    // Judged by the ending of the name itself, not by the extension argument, because the name is
    // what the file is saved under and what the system picks a program by.
    if (!name || !isOpenableDownload(*name)) {
        vlog::warn("열 수 없는 파일 형식: ", fileName);
        failure(view, QStringLiteral("열 수 없는 파일 형식입니다: ") + fileName);
        co_return;
    }
    std::exception_ptr error;
    try {
        SpacesViewModel& spaces = container.notifier(spacesProvider);
        const std::optional<QByteArray> bytes = co_await spaces.downloadFile(storageId, fileId);
        // A missing answer and an empty file are treated alike, so a file of zero bytes is
        // reported as not downloadable.
        if (!bytes || bytes->isEmpty()) {
            failure(view, QStringLiteral("파일을 다운로드할 수 없습니다."));
            co_return;
        }
        // A folder of its own for every opening: nothing of another file is replaced or reused.
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("vantorel-space-XXXXXX")));
        if (!folder.isValid())
            throw Error(folder.errorString());
        // The program that opens the file reads it after this function has returned, so the folder
        // must not vanish with the local object. It stays on disk.
        folder.setAutoRemove(false);
        const QString path = folder.filePath(*name);
        QSaveFile file(path);
        // The checks run in order and stop at the first failure; a short write counts as one.
        // QSaveFile gives the file its final name only on commit(), so the opener below gets a
        // complete file.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            throw Error(file.errorString());
        platform::systemUrlOpener().open(QUrl::fromLocalFile(path));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    failure(view, QStringLiteral("파일 다운로드 실패: ") + messageOf(error));
}

void openSpaceUrl(QWidget* context, const std::optional<QString>& url)
{
    if (!url || url->isEmpty()) {
        failure(context, QStringLiteral("유효하지 않은 URL입니다"));
        return;
    }
    // StrictMode refuses malformed input, where the default tolerant mode would try to repair it.
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        failure(context, QStringLiteral("URL 열기 오류: ") + parsed.errorString());
        return;
    }
    // Other users write these rows: only web addresses are handed on.
    const QString scheme = parsed.scheme().toLower();
    // Text without a scheme can still parse as a valid relative URL, so validity alone is not
    // enough; it fails here, as do "file" and "ftp" addresses.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty()) {
        failure(context, QStringLiteral("URL을 열 수 없습니다: ") + *url);
        return;
    }
    // The parsed URL is passed on rather than the original text, so what is launched is what was
    // checked, with special characters percent-encoded.
    common::UrlLauncherService::launch(parsed.toString(QUrl::FullyEncoded), context);
}

} // namespace vantorel::command::space_files
