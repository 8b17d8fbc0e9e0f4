/*
 * Makes both halves of a PKCE exchange: a random verifier for the client to keep, and its hash to
 * send ahead, which ties the later code exchange to the client that began it.
 */
#include "backend/auth/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vantorel::backend::pkce {

Secret makeVerifier()
{
    return makeVerifier(64, QLatin1String("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"));
}

Secret makeVerifier(int length, QLatin1String alphabet)
{
    QString verifier;
    verifier.reserve(length);
    // bounded(n) yields 0 to n - 1, so each index is in range as long as the alphabet is not
    // empty.
    for (int i = 0; i < length; ++i)
        verifier.append(alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]);
    return Secret(verifier);
}

QString challengeFor(const Secret& verifier)
{
    // The 32 bytes of the digest become 43 characters once the padding is dropped.
    const QByteArray digest = QCryptographicHash::hash(verifier.reveal().toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace vantorel::backend::pkce
