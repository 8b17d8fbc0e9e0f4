/*
 * Gives a notifier access to the Ref of its current build, and passes state changes on to the
 * entry only while that Ref is mounted.
 */
#include "core/state/notifier_providers.h"

namespace vantorel::state::detail {

NotifierBase::~NotifierBase() = default;

Ref& NotifierBase::ref() const
{
    if (!ref_)
        throw Error(QStringLiteral("Notifier used before build"), QStringLiteral("state"));
    return *ref_;
}

bool NotifierBase::mounted() const { return ref_ && ref_->mounted(); }

void NotifierBase::notifyChanged()
{
    if (mounted())
        ref_->entry_->changed();
}

} // namespace vantorel::state::detail
