#include "platform/c_numeric_locale.h"

#include <clocale>
#include <string>

#ifdef _WIN32
#include <locale.h>
#else
#include <locale.h>
#endif

namespace quorvane {

#ifdef _WIN32

CNumericLocale::CNumericLocale() {
    _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    static thread_local std::string saved;
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    saved = current ? current : "C";
    previous_ = &saved;
    std::setlocale(LC_NUMERIC, "C");
}

CNumericLocale::~CNumericLocale() {
    std::setlocale(LC_NUMERIC, static_cast<std::string*>(previous_)->c_str());
}

#else

namespace {
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
}  // namespace

CNumericLocale::CNumericLocale() : previous_(uselocale(cLocale())) {}

CNumericLocale::~CNumericLocale() {
    uselocale(static_cast<locale_t>(previous_));
}

#endif

}  // namespace quorvane
