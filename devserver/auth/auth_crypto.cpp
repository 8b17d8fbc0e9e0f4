/*
 * Draws tokens and codes from the system's random generator, and derives the digests that stored
 * tokens and PKCE challenges are compared by.
 */
#include "devserver/auth/auth_crypto.h"

#include "devserver/jwt.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vantorel::devserver::authcrypto {

Secret randomToken(int bytes)
{
    // The buffer may start uninitialized because generate() fills it to the end. The default 32
    // bytes become 43 characters once the padding is dropped.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return Secret(QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

Secret otpCode()
{
    // The bound is exclusive, giving 0 to 999999, and zero padding keeps six digits: 42 becomes
    // "000042".
    return Secret(QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0')));
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString sha224Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha224).toHex());
}

QString s256Challenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool verifierMatches(const QString& method, const QString& challenge, const QString& verifier)
{
    // Only the exact text "plain" compares the verifier itself; other method values take the
    // SHA-256 path.
    const QString expected = method == QLatin1String("plain") ? verifier : s256Challenge(verifier);
    return sameBytes(expected.toUtf8(), challenge.toUtf8());
}

} // namespace vantorel::devserver::authcrypto
