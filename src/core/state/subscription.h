#pragma once

#include <QtGlobal>
#include <memory>

namespace vantorel::state {

namespace detail {
class Core;
}

// A listener added by ProviderContainer::listen. Listening ends with cancel()
// or when the handle is destroyed; the container may go first.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::Core> core, quint64 id);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    void cancel();

private:
    std::weak_ptr<detail::Core> core_;
    quint64 id_ = 0;
};

} // namespace vantorel::state
