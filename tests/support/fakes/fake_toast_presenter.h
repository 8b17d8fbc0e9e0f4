#pragma once

#include "platform/toasts/toast_presenter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// A toast presenter that shows nothing and records what it was asked to show.
// The record outlives the presenters (a service makes a new one per initialize),
// so a test keeps the record and hands the service factory(record).
namespace vantorel::testing {

struct ShownToast {
    QString xml;
    QString tag;
};

struct FakeToastRecord {
    int created = 0;                            // presenters made
    std::optional<QString> applicationId;       // the last one's
    QList<ShownToast> shown;
    QStringList removed;
    // A non-empty text makes that operation fail with it.
    QString failInitialize;
    QString failShow;
    QString failRemove;
};

class FakeToastPresenter : public platform::ToastPresenter {
public:
    FakeToastPresenter(std::shared_ptr<FakeToastRecord> record, std::optional<QString> applicationId);

    QCoro::Task<> initialize() override;
    QCoro::Task<> show(QString xml, QString tag) override;
    QCoro::Task<> remove(QString tag) override;

    static platform::ToastPresenterFactory factory(std::shared_ptr<FakeToastRecord> record);

private:
    std::shared_ptr<FakeToastRecord> record_;
};

} // namespace vantorel::testing
