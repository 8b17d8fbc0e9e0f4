#pragma once

// Raw requests to the harness's /auth/v1, and reading the redirects it answers.

#include "backend/backend_client.h"
#include "devserver/auth/auth_service.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QJsonDocument>
#include <QMap>
#include <QUrl>

namespace vantorel::testing::authhttp {

struct Call {
    QByteArray method = "POST";
    QString route;           // below /auth/v1/, e.g. "token"
    QByteArray query;        // encoded
    QJsonObject body;
    Secret bearer;           // empty: the project key
    bool versioned = true;   // sends X-Supabase-Api-Version: 2024-01-01
    bool serviceKey = false; // apikey and bearer are the service key
};

inline backend::HttpResponse send(BackendHarness& harness, const Call& call)
{
    auto client = call.serviceKey ? harness.serviceClient() : harness.anonClient();
    backend::BackendRequest request;
    request.method = call.method;
    request.path = QStringLiteral("/auth/v1/") + call.route;
    request.query = call.query;
    request.followRedirects = false;
    if (!call.bearer.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + call.bearer.reveal().toUtf8());
    if (call.versioned)
        request.headers.emplaceBack("X-Supabase-Api-Version", "2024-01-01");
    if (call.method != "GET") {
        request.headers.emplaceBack("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(call.body).toJson(QJsonDocument::Compact);
    }
    Settled<backend::HttpResponse> done = settle(client->send(request));
    return done.value ? *done.value : backend::HttpResponse{};
}

inline QJsonObject object(const backend::HttpResponse& r) { return r.json().toObject(); }

// The claims of a token, read without checking it.
inline QJsonObject claimsOf(const QString& jwt)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(jwt.section(QLatin1Char('.'), 1, 1).toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

// GET on a link of the outbox, as a browser does it: no key, no redirect followed.
inline backend::HttpResponse follow(BackendHarness& harness, const QString& link)
{
    const QString rest = link.mid(harness.baseUrl().size());
    backend::BackendRequest request;
    request.path = rest.section(QLatin1Char('?'), 0, 0);
    request.query = rest.section(QLatin1Char('?'), 1).toLatin1();
    request.followRedirects = false;
    request.headers.emplaceBack("apikey", QByteArray());
    request.headers.emplaceBack("Authorization", QByteArray());
    auto client = harness.anonClient();
    Settled<backend::HttpResponse> done = settle(client->send(request));
    return done.value ? *done.value : backend::HttpResponse{};
}

// key=value&… with "+" as a space, as a fragment or query of a redirect.
inline QMap<QString, QString> formItems(const QString& text)
{
    QMap<QString, QString> items;
    for (const QString& pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const auto decode = [](QString part) {
            return QUrl::fromPercentEncoding(part.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        items.insert(decode(pair.section(QLatin1Char('='), 0, 0)), decode(pair.section(QLatin1Char('='), 1)));
    }
    return items;
}

inline QString fragmentOf(const QString& url) { return url.section(QLatin1Char('#'), 1); }
inline QString queryOf(const QString& url) { return url.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 1); }

inline devserver::AuthService& auth(BackendHarness& harness) { return *harness.server().service<devserver::AuthService>(); }

inline devserver::OutboxMessage lastMail(BackendHarness& harness, const QString& email, const QString& kind)
{
    return auth(harness).outbox().latest(email, kind).value_or(devserver::OutboxMessage{});
}

} // namespace vantorel::testing::authhttp
