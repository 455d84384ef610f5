#include <locale.h>

#include <clocale>
#include <string>

#include "platform/c_numeric_locale.h"

namespace quorvane {

// The C runtime has no per-thread locale object: the thread is given a locale of its own.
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

}  // namespace quorvane
