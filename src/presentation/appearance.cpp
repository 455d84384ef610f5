#include "presentation/appearance.h"

namespace quorvane {

void ApplySkin(QWidget&, const std::string&) {}

void InstallPointerHandlers(QWidget&, PointerControl&) {}

QIcon ProgramIcon() {
    return QIcon();
}

}  // namespace quorvane
