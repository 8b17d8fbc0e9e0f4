/*
 * Records toast calls in a shared record instead of showing anything. The factory gives the same
 * record to each presenter it makes, so counts and lists build up across presenters. Each
 * operation checks its failure text first, so a failed show or remove is not recorded.
 */
#include "support/fakes/fake_toast_presenter.h"

#include "core/error.h"

namespace vantorel::testing {

FakeToastPresenter::FakeToastPresenter(std::shared_ptr<FakeToastRecord> record, std::optional<QString> applicationId)
    : record_(std::move(record))
{
    // Counted at construction, so a presenter whose initialize() fails is included.
    ++record_->created;
    record_->applicationId = std::move(applicationId);
}

QCoro::Task<> FakeToastPresenter::initialize()
{
    if (!record_->failInitialize.isEmpty())
        throw Error(record_->failInitialize);
    co_return;
}

QCoro::Task<> FakeToastPresenter::show(QString xml, QString tag)
{
    if (!record_->failShow.isEmpty())
        throw Error(record_->failShow);
    ShownToast toast;
    toast.xml = xml;
    toast.tag = tag;
    record_->shown.append(toast);
    co_return;
}

QCoro::Task<> FakeToastPresenter::remove(QString tag)
{
    if (!record_->failRemove.isEmpty())
        throw Error(record_->failRemove);
    record_->removed.append(tag);
    co_return;
}

platform::ToastPresenterFactory FakeToastPresenter::factory(std::shared_ptr<FakeToastRecord> record)
{
    return [record](const std::optional<QString>& applicationId) -> std::unique_ptr<platform::ToastPresenter> {
        return std::make_unique<FakeToastPresenter>(record, applicationId);
    };
}

} // namespace vantorel::testing
