/*
 * Puts the calling thread in the C locale while a CNumericLocale lives, and gives the thread its
 * previous locale back when it is destroyed.
 */
#include <locale.h>

#include "platform/c_numeric_locale.h"

namespace quorvane {

namespace {
locale_t cLocale() {
    // Made once and shared by every instance.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
}  // namespace

CNumericLocale::CNumericLocale() : previous_(uselocale(cLocale())) {}

CNumericLocale::~CNumericLocale() {
    uselocale(static_cast<locale_t>(previous_));
}

}  // namespace quorvane
