#pragma once

namespace quorvane {

// While alive, the calling thread formats and parses numbers in the "C" locale. The
// workbook writer prints numbers with the C library, and a desktop program runs in the
// user's locale, where a decimal comma would corrupt the file.
class CNumericLocale {
  public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    void* previous_ = nullptr;
};

}  // namespace quorvane
