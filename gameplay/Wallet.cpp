#include "gameplay/Wallet.h"

#include <utility>

namespace talq {

Wallet copyWallet(const Wallet& source) { return source; }

void assignWallet(Wallet& target, const Wallet& source)
{
    if (&target != &source) {
        target = source;
    }
}

void moveWallet(Wallet& target, Wallet&& source)
{
    if (&target == &source) {
        return;
    }
    target = std::move(source);
    // Taken over, not shared: a moved-from path or vector is only guaranteed to be valid.
    source.path.clear();
    source.drops.clear();
}

} // namespace talq
