/*
 * Signs and checks compact HS256 tokens of the form header.payload.signature. Signing encodes the
 * claims and appends an HMAC over the encoded text; verifying recomputes that HMAC and reads the
 * claims only once it matches, then applies the time and audience rules. A refusal is a JwtError
 * whose reason lets callers tell an expired token from a forged one. The only state is the secret,
 * so tokens from one instance verify in another that holds the same secret.
 */
#include "devserver/jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace vantorel::devserver {

namespace {

// Applied to both ends of a token's life, for clocks that differ a little.
constexpr qint64 kLeewaySeconds = 30;

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray signature(const Secret& secret, const QByteArray& signingInput)
{
    // The key is the UTF-8 text of the secret. For a random secret that means its 64 hex
    // characters, not the 32 bytes behind them.
    return QMessageAuthenticationCode::hash(signingInput, secret.reveal().toUtf8(), QCryptographicHash::Sha256);
}

QJsonObject decodePart(const QByteArray& part)
{
    // Decoding is strict: a stray character makes the part malformed instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw JwtError(JwtError::Reason::Malformed, QStringLiteral("invalid JWT encoding"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw JwtError(JwtError::Reason::Malformed, QStringLiteral("invalid JWT encoding"));
    return doc.object();
}

// "aud" is one text or a list of them.
bool namesAudience(const QJsonValue& aud)
{
    if (aud.isString())
        return aud.toString() == kTokenAudience;
    if (!aud.isArray())
        return false;
    const QJsonArray list = aud.toArray();
    return std::any_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString() && v.toString() == kTokenAudience; });
}

} // namespace

JwtError::JwtError(Reason reason, QString message) : Error(std::move(message), QStringLiteral("jwt")), reason_(reason) {}

Jwt::Jwt(Secret secret) : secret_(std::move(secret)) {}

Secret Jwt::randomSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The system generator is used because this value signs tokens and must not be predictable.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return Secret(QString::fromLatin1(bytes.toHex()));
}

qint64 Jwt::now() { return QDateTime::currentSecsSinceEpoch(); }

Secret Jwt::sign(const QJsonObject& claims) const
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature covers the encoded text, not the JSON, so verify can check the received bytes
    // without serializing the claims again.
    const QByteArray input = header + '.' + payload;
    return Secret(QString::fromLatin1(input + '.' + base64Url(signature(secret_, input))));
}

QJsonObject Jwt::verify(const QString& token) const
{
    const QByteArray bytes = token.toLatin1();
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() != 3 || token.size() != bytes.size())
        throw JwtError(JwtError::Reason::Malformed, QStringLiteral("invalid JWT: unable to parse or verify signature, token contains an invalid number of segments"));
    const QJsonObject header = decodePart(parts[0]);
    // The token does not get to choose its algorithm: "none" or any other name is refused before
    // the signature is looked at.
    if (header.value(QStringLiteral("alg")).toString() != QLatin1String("HS256"))
        throw JwtError(JwtError::Reason::BadSignature, QStringLiteral("invalid JWT: signing method not allowed"));
    // Only the one encoding the signer writes: padding or stray low bits in the
    // last character would give one signature many spellings.
    const auto given = QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // A 32-byte signature takes 43 characters, the last of which carries 4 bits of data and 2
    // spare ones. Encoding the decoded bytes again and comparing rejects the spellings that differ
    // only in those spare bits.
    if (!given || base64Url(*given) != parts[2] || !sameBytes(*given, signature(secret_, parts[0] + '.' + parts[1])))
        throw JwtError(JwtError::Reason::BadSignature, QStringLiteral("invalid JWT: signature is invalid"));
    const QJsonObject claims = decodePart(parts[1]);
    const qint64 t = now();
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    if (!exp.isDouble())
        throw JwtError(JwtError::Reason::Malformed, QStringLiteral("invalid JWT: token has invalid claims: token is missing the exp claim"));
    // With exp 1000 the token still passes at 1030 and is expired at 1031.
    if (exp.toDouble() + double(kLeewaySeconds) < double(t)) // compared as doubles: no cast of a huge value
        throw JwtError(JwtError::Reason::Expired, QStringLiteral("JWT expired"));
    if (const QJsonValue nbf = claims.value(QStringLiteral("nbf")); !nbf.isUndefined()) {
        // With nbf 1000 the token is accepted from 970 on. A value that is not a number is refused
        // rather than ignored.
        if (!nbf.isDouble() || nbf.toDouble() - double(kLeewaySeconds) > double(t))
            throw JwtError(JwtError::Reason::NotYetValid, QStringLiteral("JWT not yet valid"));
    }
    const QJsonValue aud = claims.value(QStringLiteral("aud"));
    const bool userToken = claims.value(QStringLiteral("role")).toString() == QLatin1String("authenticated");
    // A key without "aud" passes because its role is not "authenticated". Once "aud" is present,
    // even as null, it must name the audience.
    if ((userToken || !aud.isUndefined()) && !namesAudience(aud))
        throw JwtError(JwtError::Reason::Malformed, QStringLiteral("invalid JWT: token has invalid claims: token has invalid audience"));
    return claims;
}

namespace {
constexpr qint64 kKeyIssuedAt = 1767225600; // 2026-01-01T00:00:00Z
} // namespace

Secret Jwt::signKey(const QString& role) const
{
    // A fixed issue time: the same secret gives the same keys on every run.
    const qint64 t = kKeyIssuedAt;
    // The expiry is 1767225600 + 315360000 = 2082585600, ten years of 365 days. QJsonObject keeps
    // its keys sorted, so the signed text is the same each time. No "aud" is set, which verify
    // accepts only for roles other than "authenticated".
    return sign(QJsonObject{{QStringLiteral("iss"), QStringLiteral("devserver")},
                            {QStringLiteral("ref"), QStringLiteral("local")},
                            {QStringLiteral("role"), role},
                            {QStringLiteral("iat"), t},
                            {QStringLiteral("exp"), t + 10LL * 365 * 24 * 3600}});
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are collected over the full length with no early exit. Only unequal sizes return
    // at once, which reveals the length but nothing of the content.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace vantorel::devserver
