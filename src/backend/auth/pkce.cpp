#include "backend/auth/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vantorel::backend::pkce {

Secret makeVerifier()
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QString verifier;
    verifier.reserve(64);
    for (int i = 0; i < 64; ++i)
        verifier.append(alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]);
    return Secret(verifier);
}

QString challengeFor(const Secret& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.reveal().toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace vantorel::backend::pkce
