/*
 * Composes the message and code of a provider failure, and separately masks and shortens provider
 * text for messages and logs.
 */
#include "common/ai_services/provider_error.h"

#include <QRegularExpression>

namespace vantorel::common::ai {

namespace {
constexpr qsizetype kMaxLength = 300;

QString messageOf(const QString& provider, int status, const QString& text)
{
    // ("OpenAI", 429, "quota") gives "OpenAI API error (429): quota"; status 0 leaves out the
    // parentheses.
    const QString head = status > 0 ? QStringLiteral("%1 API error (%2)").arg(provider).arg(status)
                                    : QStringLiteral("%1 API error").arg(provider);
    return text.isEmpty() ? head : head + QStringLiteral(": ") + text;
}
} // namespace

// The base is initialised first, so messageOf reads the provider before it is moved into the
// member. An empty code becomes, for example, "provider_429".
ProviderError::ProviderError(QString provider, int status, const QString& providerMessage, QString code)
    : Error(messageOf(provider, status, providerMessage),
            code.isEmpty() ? QStringLiteral("provider_%1").arg(status) : std::move(code)),
      provider_(std::move(provider)), status_(status)
{
}

QString safeProviderText(const QString& text, const Secret& key)
{
    QString out = text;
    // A very short key would also match ordinary text, and replacing an empty one would put "***"
    // between all the characters.
    if (key.reveal().size() >= 4)
        out.replace(key.reveal(), QStringLiteral("***"));
    // Key prefixes of the providers (echoes like "sk-ab***yz" included) and long token-like runs.
    static const QRegularExpression keyLike(QStringLiteral(
        R"((?:sk-|xai-|AIza|Bearer\s+)[A-Za-z0-9_\-*]+|[A-Za-z0-9_\-]{24,})"));
    out.replace(keyLike, QStringLiteral("***"));
    // Cut after masking, so that a key lying across the limit is not left half visible. The
    // ellipsis comes on top of the 300 characters.
    if (out.size() > kMaxLength)
        out = out.left(kMaxLength) + QStringLiteral("…");
    return out;
}

} // namespace vantorel::common::ai
