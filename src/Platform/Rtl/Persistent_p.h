// Internals of the persistent classes that their tests look at.
#pragma once

#include <cstdint>

namespace Rtl::Internal {
// Slots examined and items shifted by collections of this thread to remove items: it shows that
// clearing and freeing a collection take one step per item.
int64_t& CollectionRemovalSteps();
} // namespace Rtl::Internal
