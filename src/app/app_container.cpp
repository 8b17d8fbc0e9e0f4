/*
 * Builds the process's provider container on first use and never deletes it.
 */
#include "app/app_container.h"

namespace vantorel::app {

state::ProviderContainer& container()
{
    static state::ProviderContainer* instance = new state::ProviderContainer();
    return *instance;
}

} // namespace vantorel::app
