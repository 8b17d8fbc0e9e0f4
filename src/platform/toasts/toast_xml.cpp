/*
 * Reads a toast document in one forward pass and collects its parts. Elements below the root are
 * matched by name alone, whatever their parent, and unknown ones are passed over while their
 * children are still visited. Errors are judged after the loop, so a partly filled result does not
 * reach the caller.
 */
#include "platform/toasts/toast_xml.h"

#include "core/error.h"

#include <QXmlStreamReader>

namespace vantorel::platform {

ToastContent parseToastXml(const QString& xml)
{
    QXmlStreamReader reader(xml);
    ToastContent content;
    bool sawToast = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!sawToast) {
            // Another root ends the pass without a parse error and is reported below as a missing
            // <toast>.
            if (name != QLatin1String("toast"))
                break;
            sawToast = true;
            content.scenario = attributes.value(QLatin1String("scenario")).toString();
        } else if (name == QLatin1String("image")) {
            // An image with an empty src does not count; the next one may still fill the field.
            if (content.imageSource.isEmpty())
                content.imageSource = attributes.value(QLatin1String("src")).toString();
        } else if (name == QLatin1String("text")) {
            // Reads up to the closing tag and keeps nested text: "<text>a<b>c</b></text>" gives
            // "ac".
            content.texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (name == QLatin1String("action")) {
            content.actions.append({attributes.value(QLatin1String("content")).toString(),
                                    attributes.value(QLatin1String("arguments")).toString()});
        }
    }
    // Checked first so that empty or truncated input is reported as malformed, with its line.
    if (reader.hasError())
        throw Error(QStringLiteral("The toast document is malformed: %1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber()),
                    QStringLiteral("toast_xml"));
    if (!sawToast)
        throw Error(QStringLiteral("The toast document has no <toast> element"), QStringLiteral("toast_xml"));
    return content;
}

} // namespace vantorel::platform
