/*
 * Keeps the session and the PKCE verifier as JSON text in a platform::SecureStorage. The public
 * methods derive their key from sessionKey_ and go through the private read, write and remove,
 * which log a storage exception and carry on, so callers see a failed read as a missing value. The
 * verifier is also held in verifierCopy_, which loadVerifier uses when storage yields none.
 * Switching the storage moves nothing over: what was saved before stays in the old one.
 */
#include "backend/auth/auth_session_store.h"

#include "core/log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::backend {

namespace {

// Storage of a client that was given none: the session lasts as long as the process.
class MemoryStorage : public platform::SecureStorage {
public:
    // The parameters of these coroutines are taken by value because they then live in the
    // coroutine frame; a reference could dangle after a suspension.
    QCoro::Task<std::optional<Secret>> read(QString key) override
    {
        const auto it = values_.constFind(key);
        if (it == values_.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<> write(QString key, Secret value) override
    {
        values_.insert(key, std::move(value));
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values_.remove(key);
        co_return;
    }

private:
    QHash<QString, Secret> values_;
};

const QString kRecoveryMark = QStringLiteral("/PASSWORD_RECOVERY");

// Text that is not a JSON object and an object that Session::fromJson refuses by throwing (no
// token, no user) both come out as nothing, which loadSession treats as damage.
std::optional<Session> parseSession(const Secret& text)
{
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text.reveal().toUtf8());
        if (!doc.isObject())
            return std::nullopt;
        return Session::fromJson(doc.object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Secret sessionText(const Session& session)
{
    return Secret(QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact)));
}

void logFailure(const char* what, const std::exception& e)
{
    vlog::warn("[Auth] could not ", what, ": ", e.what());
}

} // namespace

AuthSessionStore::AuthSessionStore(QString sessionKey)
    : sessionKey_(std::move(sessionKey)), storage_(std::make_shared<MemoryStorage>())
{
}

void AuthSessionStore::setStorage(std::shared_ptr<platform::SecureStorage> storage)
{
    // A null argument selects a fresh, empty MemoryStorage, so read, write and remove can use
    // storage_ without a check.
    storage_ = storage ? std::move(storage) : std::make_shared<MemoryStorage>();
}

QString AuthSessionStore::verifierKey() const { return sessionKey_ + QStringLiteral("-code-verifier"); }

Secret AuthSessionStore::verifierText(const StoredVerifier& v)
{
    // QJsonDocument takes just an array or an object at the top level, so the string is wrapped in
    // an array to get its quoting and escaping. For the verifier abc the array is ["abc"], 7
    // bytes, and mid(1, 5) leaves "abc" with its quotes.
    const QString value = v.verifier.reveal() + (v.recovery ? kRecoveryMark : QString());
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return Secret(QString::fromUtf8(array.mid(1, array.size() - 2))); // the string without its brackets
}

std::optional<StoredVerifier> AuthSessionStore::parseVerifier(const Secret& text)
{
    // The brackets that verifierText cut off are put back. The size check refuses text such as
    // "a","b", which would parse as an array of two.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.reveal().toUtf8() + "]");
    const QJsonValue value = doc.array().size() == 1 ? doc.array().first() : QJsonValue();
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    QString verifier = value.toString();
    // The mark starts with a slash, which is not in the alphabet of pkce::makeVerifier(), so such
    // a verifier cannot be mistaken for a recovery.
    const bool recovery = verifier.endsWith(kRecoveryMark);
    if (recovery)
        verifier.chop(kRecoveryMark.size());
    return StoredVerifier{Secret(verifier), recovery};
}

QCoro::Task<std::optional<Secret>> AuthSessionStore::read(QString key)
{
    // This copy of the pointer keeps the storage alive until the await is over, even if setStorage
    // replaces storage_ in the meantime.
    const auto storage = storage_;
    std::optional<Secret> value;
    try {
        value = co_await storage->read(std::move(key));
    } catch (const std::exception& e) {
        logFailure("read the secure storage", e);
    }
    co_return value;
}

QCoro::Task<> AuthSessionStore::write(QString key, Secret value)
{
    const auto storage = storage_;
    try {
        co_await storage->write(std::move(key), std::move(value));
    } catch (const std::exception& e) {
        logFailure("write the secure storage", e);
    }
}

QCoro::Task<> AuthSessionStore::remove(QString key)
{
    const auto storage = storage_;
    try {
        co_await storage->remove(std::move(key));
    } catch (const std::exception& e) {
        logFailure("remove from the secure storage", e);
    }
}

QCoro::Task<std::optional<Session>> AuthSessionStore::loadSession()
{
    QString key = sessionKey_;
    const std::optional<Secret> text = co_await read(std::move(key));
    if (!text)
        co_return std::nullopt;
    std::optional<Session> session = parseSession(*text);
    // Reached only when text was read but did not parse; a failed read returned earlier and so
    // deletes nothing. Removing the text spares the next load the same warning.
    if (!session) {
        vlog::warn("[Auth] the stored session is damaged; it is removed");
        QString key = sessionKey_;
        co_await remove(std::move(key));
    }
    co_return session;
}

QCoro::Task<> AuthSessionStore::saveSession(Session session)
{
    Secret text = sessionText(session);
    QString key = sessionKey_;
    co_await write(std::move(key), std::move(text));
}

QCoro::Task<> AuthSessionStore::removeSession()
{
    QString key = sessionKey_;
    co_await remove(std::move(key));
}

QCoro::Task<std::optional<StoredVerifier>> AuthSessionStore::loadVerifier()
{
    QString key = verifierKey();
    const std::optional<Secret> text = co_await read(std::move(key));
    std::optional<StoredVerifier> verifier = text ? parseVerifier(*text) : std::nullopt;
    // Storage goes first, since another window may have saved a newer verifier under the same key.
    // The copy covers a failed read, a missing entry and unreadable text.
    if (!verifier)
        verifier = verifierCopy_;
    co_return verifier;
}

QCoro::Task<> AuthSessionStore::saveVerifier(StoredVerifier verifier)
{
    // Set before the write, so the verifier is available while the write is pending and after it
    // has failed.
    verifierCopy_ = verifier;
    QString key = verifierKey();
    Secret text = verifierText(verifier);
    co_await write(std::move(key), std::move(text));
}

QCoro::Task<> AuthSessionStore::removeVerifier()
{
    // Without this reset loadVerifier would fall back on the copy and bring a removed verifier
    // back.
    verifierCopy_.reset();
    QString key = verifierKey();
    co_await remove(std::move(key));
}

} // namespace vantorel::backend
