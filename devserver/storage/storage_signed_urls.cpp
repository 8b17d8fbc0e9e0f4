// Signed addresses of storage objects: the caller who may read an object asks
// for an address that opens it without a key for a number of seconds. The
// token is a JWT of the server's secret naming "<bucket>/<name>" and its
// expiry; it carries no role, so it is no access token anywhere else.

#include "devserver/dev_server.h"
#include "devserver/storage/object_name.h"
#include "devserver/storage/storage_error.h"
#include "devserver/storage/storage_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace vantorel::devserver {

namespace {

// Reads the lifetime in seconds. A missing or non-numeric value becomes -1 and fails with the
// rest; 60 passes, 0 is too small, and 1.5 is refused because cutting it to 1 changes it.
qint64 expiresInOf(const QJsonObject& body)
{
    const QJsonValue value = body.value(QStringLiteral("expiresIn"));
    const double seconds = value.toDouble(-1);
    if (!value.isDouble() || seconds < 1 || seconds != double(qint64(seconds)))
        throw StorageError::invalidRequest(QStringLiteral("body/expiresIn must be a whole number of seconds, at least 1"));
    return qint64(seconds);
}

// Encodes each segment by itself so that the slashes between them survive: "a b/c?d" becomes
// "a%20b/c%3Fd". An unencoded "?" in a name would start the query string too early.
QString encodedName(const QString& name)
{
    QStringList segments;
    for (const QString& segment : name.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

} // namespace

// Checks no access itself: sign and signMany must have found the object readable first. The "url"
// claim holds the plain name, not the encoded one, because signedDownload compares it with its
// bucket and name arguments.
QString StorageService::signedUrl(const QString& bucket, const QString& name, qint64 expiresIn) const
{
    const qint64 now = Jwt::now();
    const Secret token = server_.jwt().sign(QJsonObject{{QStringLiteral("url"), bucket + QLatin1Char('/') + name},
                                                        {QStringLiteral("iat"), now},
                                                        {QStringLiteral("exp"), now + expiresIn}});
    // One arg() call with all three values fills the markers in a single pass, so a "%20" in the
    // encoded name is not taken for a marker.
    return QStringLiteral("/object/sign/%1/%2?token=%3").arg(bucket, encodedName(name), token.reveal());
}

HttpReply StorageService::sign(const QHttpServerRequest& request, const QString& bucket, const QString& name)
{
    const Caller caller = callerOf(request);
    requireSafe(bucket, name);
    const qint64 expiresIn = expiresInOf(jsonBody(request));
    PgResult r;
    {
        // Only an object the caller may read gets an address.
        auto transaction = server_.database().begin(caller.context(request), Access::ReadOnly);
        // Runs in the caller's context, so a row hidden by policy yields no rows, just like a
        // missing one, and both end in the same objectNotFound.
        r = transaction->execAndCommit(QStringLiteral("SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2"), {bucket, name});
    }
    if (r.rows() == 0)
        throw StorageError::objectNotFound();
    return HttpReply::json(200, QJsonObject{{QStringLiteral("signedURL"), signedUrl(bucket, name, expiresIn)}});
}

HttpReply StorageService::signMany(const QHttpServerRequest& request, const QString& bucket)
{
    const Caller caller = callerOf(request);
    // Only the bucket can fail the whole request here; an unsafe object name merely marks its own
    // entry in the answer below.
    if (!isSafeBucketId(bucket))
        throw StorageError::invalidBucketName(bucket);
    const QJsonObject body = jsonBody(request);
    const qint64 expiresIn = expiresInOf(body);
    const QJsonValue paths = body.value(QStringLiteral("paths"));
    if (!paths.isArray())
        throw StorageError::invalidRequest(QStringLiteral("body must have an array of strings \"paths\""));
    QStringList names;
    for (const QJsonValue& path : paths.toArray()) {
        // Needed before the query: jsonb_array_elements_text would turn a number such as 5 into
        // the text "5" instead of refusing it.
        if (!path.isString())
            throw StorageError::invalidRequest(QStringLiteral("body/paths must hold strings"));
        names << path.toString();
    }
    QSet<QString> readable;
    {
        auto transaction = server_.database().begin(caller.context(request), Access::ReadOnly);
        // All paths travel as one JSON array parameter, so a single statement with two parameters
        // serves a list of any length.
        const PgResult r = transaction->execAndCommit(QStringLiteral("SELECT name FROM storage.objects WHERE bucket_id = $1 "
                                                                     "AND name IN (SELECT jsonb_array_elements_text($2::jsonb))"),
                                                      {bucket, QString::fromUtf8(QJsonDocument(paths.toArray()).toJson(QJsonDocument::Compact))});
        for (int row = 0; row < r.rows(); ++row)
            readable.insert(r.text(row, 0));
    }
    QJsonArray answers;
    // Walks the requested names rather than the rows, which keeps the request's order and answers
    // duplicates each time. Unsafe, missing and unreadable names share one error text.
    for (const QString& name : names) {
        const bool found = isSafeObjectName(name) && readable.contains(name);
        answers.append(QJsonObject{{QStringLiteral("path"), name},
                                   {QStringLiteral("error"), found ? QJsonValue(QJsonValue::Null) : QJsonValue(QStringLiteral("Either the object does not exist or you do not have access to it"))},
                                   {QStringLiteral("signedURL"), found ? QJsonValue(signedUrl(bucket, name, expiresIn)) : QJsonValue(QJsonValue::Null)}});
    }
    return HttpReply::json(200, answers);
}

// Works without a caller: the token takes the place of a key. It must verify, be unexpired and
// name exactly this object before the row is read.
HttpReply StorageService::signedDownload(const QHttpServerRequest& request, const QString& bucket, const QString& name)
{
    requireSafe(bucket, name);
    QString token;
    // With several token items the last one counts, even if it is empty.
    for (const auto& [key, value] : queryItems(request))
        if (key == QLatin1String("token"))
            token = value;
    if (token.isEmpty())
        throw StorageError::invalidRequest(QStringLiteral("querystring must have required property 'token'"));
    QJsonObject claims;
    try {
        claims = server_.jwt().verify(token);
    } catch (const JwtError& e) {
        throw StorageError::invalidJwt(e.message());
    }
    // Expiry to the second, without the clock skew allowed for access tokens.
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    // A token without a numeric exp is refused too. Signed at 1000 for 60 seconds, it opens the
    // object up to 1059 and no longer at 1060.
    if (!exp.isDouble() || qint64(exp.toDouble()) <= Jwt::now())
        throw StorageError::invalidJwt(QStringLiteral("jwt expired"));
    // A missing claim reads as an empty string, which can't match since the right side holds at
    // least the slash. Other tokens of the same secret that lack a "url" therefore open nothing
    // here.
    if (claims.value(QStringLiteral("url")).toString() != bucket + QLatin1Char('/') + name)
        throw StorageError(400, QStringLiteral("400"), QStringLiteral("InvalidSignature"), QStringLiteral("InvalidSignature"),
                           QStringLiteral("The url do not match the signature"));
    // No caller context here, as access was decided at signing. The token names no version, so an
    // object replaced since then is served as its row now stands, and a removed one is not found.
    const PgResult r = server_.database().exec(
        QStringLiteral("SELECT version, metadata, updated_at FROM storage.objects WHERE bucket_id = $1 AND name = $2"), {bucket, name});
    if (r.rows() == 0)
        throw StorageError::objectNotFound();
    return objectReply(bucket, r.text(0, 0), r.json(0, 1).toObject(), r.text(0, 2));
}

} // namespace vantorel::devserver
