#pragma once
// For a weakened ledger: replies told apart by protocol and function alone,
// as if every instrument of a protocol were one.
#include "core/exchange.h"

namespace modZarn::xchg {

inline bool ToldApartWithoutAddress(ReplyName a, ReplyName b)
{
    a.address = b.address = 0;
    return a.toldApart(b);
}

} // namespace modZarn::xchg
