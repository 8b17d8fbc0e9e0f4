#pragma once

// The provider container: declare providers once, read and watch them through
// the window's ProviderContainer.
#include "core/state/async_providers.h"
#include "core/state/async_value.h"
#include "core/state/notifier_providers.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/state/stream.h"
#include "core/state/subscription.h"
#include "core/state/value_providers.h"
