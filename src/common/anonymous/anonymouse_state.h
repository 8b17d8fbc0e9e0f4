#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"

#include <QString>
#include <optional>

namespace vantorel::common {

// Whether this window posts and comments on the board under a chosen name.
// Kept in memory only: every window starts with it off.
struct AnonymousState {
    bool isAnonymous = false;
    std::optional<QString> name;

    // The new flag with the new name, or the old name when none is given.
    AnonymousState copyWith(bool anonymous, std::optional<QString> newName = std::nullopt) const
    {
        return {anonymous, newName ? newName : name};
    }
    // No equality on purpose: every setAnonymous tells the watchers.
};

class AnonymousNotifier : public state::Notifier<AnonymousState> {
public:
    AnonymousState build() override { return {}; }
    void setAnonymous(bool anonymous, std::optional<QString> name = std::nullopt)
    {
        setState(state().copyWith(anonymous, std::move(name)));
    }
};

extern const state::NotifierProvider<AnonymousNotifier> anonymousProvider;

} // namespace vantorel::common
