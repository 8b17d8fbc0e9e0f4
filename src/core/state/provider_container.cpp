/*
 * Creates the shared Core through which a container obtains, watches and invalidates values.
 */
#include "core/state/provider_container.h"

namespace vantorel::state {

ProviderContainer::ProviderContainer() : core_(std::make_shared<detail::Core>()) {}

ProviderContainer::~ProviderContainer() = default;

} // namespace vantorel::state
