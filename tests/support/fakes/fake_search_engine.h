#pragma once

#include "support/fakes/fake_service.h"

#include <QList>
#include <QString>

// The search engine's HTML result pages on 127.0.0.1: POST or GET "/html/"
// reading q and s, pages of hits in the engine's markup (wrapped or direct
// links, ads, date spans, a Previous and a Next form), and the blocking modes.
namespace vantorel::testing {

struct EngineFixtureHit {
    QString title;   // HTML as it stands in the anchor (entities, <b>)
    QString url;     // the target address
    QString snippet; // HTML; empty: no snippet anchor
    bool ad = false;
};

class FakeSearchEngine : public FakeService {
public:
    enum class Mode { Results, NoResults, Challenge, Forbidden, RateLimited, Redirect, Drifted };

    explicit FakeSearchEngine(QObject* parent = nullptr);

    void setHits(QList<EngineFixtureHit> hits) { hits_ = std::move(hits); }
    void setMode(Mode mode) { mode_ = mode; }
    void setWrappedLinks(bool wrapped) { wrapped_ = wrapped; }
    void setPageSize(int size) { pageSize_ = size; }

    // `count` plain hits "Title N" at https://site-N.example/page.
    static QList<EngineFixtureHit> numberedHits(int count, const QString& host = QStringLiteral("site-%1.example"));

private:
    QByteArray page(int offset, const QString& query) const;
    QString href(const QString& url) const;

    QList<EngineFixtureHit> hits_;
    Mode mode_ = Mode::Results;
    bool wrapped_ = false;
    int pageSize_ = 30;
};

} // namespace vantorel::testing
